// What the text services offer a drag: text (CF_UNICODETEXT) dropped on a
// field that may be edited goes in at the point of the drop, as one undo
// step, and is selected; anything else is refused. The target belongs to
// the text services and counts its references on theirs.
#pragma once

#include "win32/ole.h"

namespace richedit {

class TextServices;

class TextDropTarget final : public IDropTarget {
 public:
  explicit TextDropTarget(TextServices& services) : services_(services) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;

 private:
  TextServices& services_;
  bool accepted_ = false;
};

}  // namespace richedit
