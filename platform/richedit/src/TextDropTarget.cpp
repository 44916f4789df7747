/*
 * Takes Unicode text dragged onto the field and passes it to the text services, which decide
 * whether an edit is possible and make it. DragEnter works out the answer once and keeps it in
 * accepted_, and DragOver repeats it on each move without asking the data object again. Drop does
 * not lean on that flag: it clears it, then checks the format and the field afresh before fetching
 * the data.
 */
#include "TextDropTarget.h"

#include <string>

#include "TextServices.h"
#include "win32/user32.h"

namespace richedit {
namespace {

FORMATETC textFormat() { return FORMATETC{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

bool offersText(IDataObject* data) {
  FORMATETC format = textFormat();
  return data && data->QueryGetData(&format) == S_OK;
}

}  // namespace

HRESULT TextDropTarget::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDropTarget) {
    *out = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG TextDropTarget::AddRef() { return services_.AddRef(); }
ULONG TextDropTarget::Release() { return services_.Release(); }

HRESULT TextDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  accepted_ = offersText(data) && services_.canTakeDrop();
  if (effect) *effect = accepted_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  return S_OK;
}

HRESULT TextDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
  if (effect) *effect = accepted_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  return S_OK;
}

HRESULT TextDropTarget::DragLeave() {
  accepted_ = false;
  return S_OK;
}

HRESULT TextDropTarget::Drop(IDataObject* data, DWORD, POINTL pt, DWORD* effect) {
  accepted_ = false;
  if (effect) *effect = DROPEFFECT_NONE;
  if (!offersText(data) || !services_.canTakeDrop()) return S_OK;
  FORMATETC format = textFormat();
  STGMEDIUM medium{};
  if (data->GetData(&format, &medium) != S_OK) return S_OK;
  std::wstring text;
  if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(medium.hGlobal))) {
    text = chars;
    GlobalUnlock(medium.hGlobal);
  }
  ReleaseStgMedium(&medium);
  // The effect was set to none above, so the source hears of a copy only when the services took
  // the text.
  if (services_.dropText(POINT{pt.x, pt.y}, text) && effect) *effect = DROPEFFECT_COPY;
  return S_OK;
}

}  // namespace richedit
