/*
 * Shows a message box built from an installed XML template, or the plain MessageBoxW when there is
 * no template, no display, or the template lacks a needed part. Show stores the request in
 * Current() and starts the modal dialog; its WM_INITDIALOG leads to PrepareDialog, which reads the
 * request back and fills the window. A button's event then ends the dialog with the button's id,
 * which becomes Show's result. The template has to be installed before Show is called.
 */
#include "core/SMessageBoxImpl.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "control/SIconWnd.h"
#include "control/STabCtrl.h"
#include "core/SLog.h"
#include "strings/SStringSplit.h"
#include "core/SXml.h"
#include "gdi/gdi.h"
#include "win32/backend.h"
#include "res.mgr/SResProviderMgr.h"

namespace ORIEL {

namespace {

// The buttons of each MB_* button type: ids and the names of their texts.
struct ButtonRow {
  // Also selects the page of btnSwitch: a row with n buttons uses page n - 1.
  int count;
  struct {
    int id;
    const wchar_t* text;
  } buttons[3];
};

// Indexed by the low four bits of the type, from MB_OK (0) to MB_RETRYCANCEL (5), so the order of
// the rows is fixed.
constexpr ButtonRow kRows[] = {
    {1, {{IDOK, L"ok"}}},
    {2, {{IDOK, L"ok"}, {IDCANCEL, L"cancel"}}},
    {3, {{IDABORT, L"abort"}, {IDRETRY, L"retry"}, {IDIGNORE, L"ignore"}}},
    {3, {{IDYES, L"yes"}, {IDNO, L"no"}, {IDCANCEL, L"cancel"}}},
    {2, {{IDYES, L"yes"}, {IDNO, L"no"}}},
    {2, {{IDRETRY, L"retry"}, {IDCANCEL, L"cancel"}}},
};

const wchar_t* const kButtonNames[] = {L"button1st", L"button2nd", L"button3rd"};

// Types the table does not cover (MB_CANCELTRYCONTINUE and above) show the
// one OK button rather than nothing.
const ButtonRow& RowOf(UINT type) {
  const UINT row = type & 0x0F;
  return row < std::size(kRows) ? kRows[row] : kRows[0];
}

// A new document for each template, so no mark of an old one lingers.
std::unique_ptr<SXmlDoc>& Template() {
  static std::unique_ptr<SXmlDoc> doc;
  return doc;
}

// The box being shown: one at a time.
struct Shown {
  SStringW text;
  SStringW caption;
  bool hasCaption = false;
  UINT type = 0;
};
Shown& Current() {
  static Shown shown;
  return shown;
}

}  // namespace

// A rejected element leaves the installed template in place. An accepted one is copied, so the
// caller's document need not outlive the call.
BOOL InstallMessageBoxTemplate(pugi::xml_node element) {
  if (!element || !XmlNameIs(element.name(), L"ORIEL")) return FALSE;
  if (XmlValue(XmlAttr(element, L"minSize")).IsEmpty()) return FALSE;
  auto doc = std::make_unique<SXmlDoc>();
  doc->append_copy(element);
  Template() = std::move(doc);
  return TRUE;
}

void ClearMessageBoxTemplate() { Template().reset(); }

pugi::xml_node GetMessageBoxTemplate() { return Template() ? XmlChild(*Template(), L"ORIEL") : pugi::xml_node(); }

int SMessageBoxImpl::Show(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, int scale) {
  // Without a display the plain box answers at once, as headless runs need.
  if (!GetMessageBoxTemplate() || !Win32HasDisplay()) return MessageBoxW(owner, text, caption, type);
  Shown& shown = Current();
  shown.text = text ? text : L"";
  shown.hasCaption = caption != nullptr;
  shown.caption = caption ? caption : L"";
  shown.type = type;
  UpdateScale(scale);
  // Reset before DoModal, because WM_INITDIALOG arrives during that call and may set it.
  unusable_ = false;
  const INT_PTR code = DoModal(owner);
  // The template could not show this box: the plain one answers instead.
  if (unusable_) return MessageBoxW(owner, text, caption, type);
  return static_cast<int>(code);
}

BOOL SMessageBoxImpl::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                          DWORD mapId) {
  if (mapId != 0 || msg != WM_INITDIALOG)
    return SHostDialog::HandleWindowMessage(hwnd, msg, wParam, lParam, result, mapId);
  MsgHandledScope scope(this);
  if (!PrepareDialog()) {
    unusable_ = true;
    // This code never reaches the caller: Show tests unusable_ first and asks the plain box
    // instead.
    EndDialog(IDCANCEL);
  }
  result = 0;
  return TRUE;
}

BOOL SMessageBoxImpl::OnHostEvent(EventArgs* e) {
  // IDOK (1) to IDNO (7) spans every id in kRows. The button has its id from PrepareDialog, so
  // idFrom is directly the value to return.
  if (e && e->GetId() == EventCmd::EventID && e->idFrom >= IDOK && e->idFrom <= IDNO) {
    e->bubbleUp = 0;
    EndDialog(e->idFrom);
    return TRUE;
  }
  return SHostDialog::OnHostEvent(e);
}

BOOL SMessageBoxImpl::ApplyIcon(UINT type) {
  auto* icon = dynamic_cast<SIconWnd*>(FindDescendantByName(SStringW(L"msgicon")));
  if (!icon) return FALSE;
  LPCWSTR which = nullptr;
  // The icon bits form one number, not separate flags: MB_ICONEXCLAMATION (0x30) contains the bits
  // of both MB_ICONHAND (0x10) and MB_ICONQUESTION (0x20), so the whole field is compared.
  switch (type & 0xF0) {
    case MB_ICONHAND: which = IDI_HAND; break;
    case MB_ICONQUESTION: which = IDI_QUESTION; break;
    case MB_ICONEXCLAMATION: which = IDI_EXCLAMATION; break;
    case MB_ICONASTERISK: which = IDI_ASTERISK; break;
    default: break;
  }
  if (which) {
    // System icons loaded with a null instance are shared and must not be destroyed.
    icon->SetIcon(LoadIconW(nullptr, which));
    icon->SetVisible(TRUE, TRUE);
  } else {
    // With no icon requested the window is hidden, so a picture set in the template does not show.
    icon->SetVisible(FALSE, TRUE);
  }
  return TRUE;
}

BOOL SMessageBoxImpl::PrepareDialog() {
  pugi::xml_node root = GetMessageBoxTemplate();
  if (!root || !LoadXmlNode(root)) return FALSE;
  const Shown& shown = Current();
  const ButtonRow& row = RowOf(shown.type);

  // Everything the box needs is looked up before anything changes, so a
  // template lacking a name shows nothing at all.
  auto* pages = FindChildByName2<STabCtrl>(SStringW(L"btnSwitch"));
  SWindow* title = FindDescendantByName(SStringW(L"msgtitle"));
  SWindow* message = FindDescendantByName(SStringW(L"msgtext"));
  STabPage* page = pages ? pages->GetPage(row.count - 1) : nullptr;
  SWindow* buttons[3] = {};
  SStringW missing;
  if (!pages) missing = L"btnSwitch";
  else if (!page) missing.Format(L"page %d of btnSwitch", row.count - 1);
  // A later failure overwrites an earlier one, so the log names a single missing part even if
  // several are absent.
  if (!title) missing = L"msgtitle";
  if (!message) missing = L"msgtext";
  // Buttons are looked up only on the page for this count, so a template needs the second and
  // third names only on pages that use them.
  for (int i = 0; page && missing.IsEmpty() && i < row.count; ++i) {
    buttons[i] = page->FindDescendantByName(SStringW(kButtonNames[i]));
    if (!buttons[i]) missing.Format(L"%s on page %d of btnSwitch", kButtonNames[i], row.count - 1);
  }
  if (!missing.IsEmpty()) {
    SLOGW(SLOG_LEVEL_WARN, "ORIEL::SMessageBoxImpl::PrepareDialog",
          L"the message box template lacks %s; the plain message box is used", missing.c_str());
    return FALSE;
  }

  pages->SetCurSel(row.count - 1);
  pugi::xml_node texts = XmlChild(root, L"buttonText");
  for (int i = 0; i < row.count; ++i) {
    SStringW id;
    id.Format(L"%d", row.buttons[i].id);
    // Gives the button the id that its event will carry to OnHostEvent; without it a click could
    // not end the dialog with the right result.
    buttons[i]->ApplyAttribute(SStringW(L"id"), id, FALSE);
    // The text comes from CustomButtonText first, then from the template's buttonText entry, then
    // from the built-in name. That name, such as "ok", is also the entry's element name.
    SStringW text = CustomButtonText(row.buttons[i].id);
    if (text.IsEmpty()) {
      text = row.buttons[i].text;
      if (pugi::xml_node custom = XmlChild(texts, row.buttons[i].text)) {
        SStringW own = XmlText(custom.text().get());
        text = SResProviderMgr::LookupNamedString(own.Trim());
      }
    }
    // SetText translates in the window's context.
    buttons[i]->SetText(text);
  }

  SStringWArray minSize;
  // Width comes first, then height: "200dp,100dp" at scale 150 gives 300 by 150 pixels. A part
  // left out counts as 0 and sets no minimum.
  SplitByChar(XmlValue(XmlAttr(root, L"minSize")), L',', minSize);
  const int scale = GetScale();
  const int minWidth = minSize.GetCount() > 0 ? SLayoutSize::FromString(minSize[0]).ToPixels(scale) : 0;
  const int minHeight = minSize.GetCount() > 1 ? SLayoutSize::FromString(minSize[1]).ToPixels(scale) : 0;

  // A null caption keeps the title written in the template, while an empty one blanks it.
  if (shown.hasCaption) title->SetText(shown.caption);
  message->SetText(shown.text);
  ApplyIcon(shown.type);

  // Sized to the new texts, never below minSize.
  ApplyLayout();
  // Read only after the layout has run, so the rectangle reflects the new texts and icon.
  RECT rc{};
  ::GetWindowRect(GetHwnd(), &rc);
  const int width = std::max<int>(rc.right - rc.left, minWidth);
  const int height = std::max<int>(rc.bottom - rc.top, minHeight);
  SetWindowPos(GetHwnd(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Comes after the resize, since the centred position depends on the final size.
  CenterOnOwner(nullptr);
  return TRUE;
}

// The box can live on the stack because Show does not return until the modal dialog has ended.
int ShowFrameworkMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, int scale) {
  SMessageBoxImpl box(L"");
  return box.Show(owner, text, caption, type, scale);
}

}  // namespace ORIEL
