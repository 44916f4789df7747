// The rich edit's life, painting, input and edit messages: the text services
// do the editing, the window routes to them and draws what they draw.
#include "control/SRichEdit.h"

#include "control/SWin32Menu.h"
#include "core/SApplication.h"
#include "core/SGdiUtils.h"
#include "core/SLog.h"
#include "core/SRicheditMenuDef.h"
#include "core/STimer2.h"
#include "core/SwndContainer.h"
#include "res.mgr/SFontPool.h"
#include "win32/imm.h"
#include "win32/user32.h"

namespace ORIEL {
namespace {

// a * b / c, rounded to the nearest.
LONG ScaleBy(LONG a, LONG b, LONG c) {
  // The product is formed in 64 bits, so it can't overflow LONG. Division truncates toward zero,
  // so half of c is first added away from zero: 10 * 2540 / 96 is 25448 / 96 = 265, and -10 gives
  // -265. The rounding relies on c being positive.
  const long long n = static_cast<long long>(a) * b;
  return static_cast<LONG>(n >= 0 ? (n + c / 2) / c : (n - c / 2) / c);
}

bool KeyHeld(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// The framework timer that only asks for a repaint.
constexpr UINT kRepaintTimer = 6;

}  // namespace

SRichEdit::SRichEdit() {
  // The qualified calls go straight to the base class and skip this class's own attribute chain.
  SWindow::ApplyAttribute(SStringW(L"focusable"), SStringW(L"1"), TRUE);
  SWindow::ApplyAttribute(SStringW(L"clipClient"), SStringW(L"1"), TRUE);
  GetEventSet()->AddEvent(EventRENotify::EventID, EventRENotify::EventName());
  GetEventSet()->AddEvent(EventREMenu::EventID, EventREMenu::EventName());
  GetEventSet()->AddEvent(EventKeyDown::EventID, EventKeyDown::EventName());
}

// OnDestroy normally has released the host and cleared host_; this covers a window deleted without
// it.
SRichEdit::~SRichEdit() {
  if (host_) {
    host_->Release();
    host_ = nullptr;
  }
}

// TRUE means the services answered S_OK; the message's own value comes back separately in result.
// Without services it returns FALSE and leaves result untouched, so callers set their variable to
// 0 first and may call at any time in the window's life.
BOOL SRichEdit::SendToServices(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  ITextServices* services = GetTextServices();
  if (!services) return FALSE;
  LRESULT local = 0;
  return services->TxSendMessage(msg, wParam, lParam, result ? result : &local) == S_OK;
}

int SRichEdit::OnCreate() {
  const int base = SWindow::OnCreate();
  if (base != 0) return base;
  // Besides the format this fills lineHeight_, which UpdateInsets needs below to centre a single
  // line.
  BuildDefaultCharFormat(FontInEffect(GetScale()));
  BuildDefaultParaFormat();
  host_ = new STextHost(this);
  host_->AddRef();
  // On failure host_ goes back to null, the state the other methods test for, and the nonzero
  // return reports that creation failed.
  if (!host_->Init()) {
    host_->Release();
    host_ = nullptr;
    return 1;
  }
  ITextServices* services = host_->GetTextService();
  // The services start active in place but without focus; ActivateServices turns the rest on when
  // the window gets the focus.
  services->OnTxInPlaceActivate(nullptr);
  host_->SetActive(false);
  services->OnTxUIDeactivate();
  SendToServices(WM_KILLFOCUS, 0, 0);
  LRESULT lang = 0;
  SendToServices(EM_GETLANGOPTIONS, 0, 0, &lang);
  // Only these bits change and the services' other options stay as read: 0x56 becomes 0x54 and
  // then 0xF5.
  lang = (lang & ~2) | 0xA1;
  SendToServices(EM_SETLANGOPTIONS, 0, lang);
  if (options_ & kOptNotifyChange) SendToServices(EM_SETEVENTMASK, 0, ENM_CHANGE);
  // RTF kept by ApplyAttribute during loading wins over the window's plain text. It is dropped
  // once applied, since the services then hold the document.
  if (!rtf_.IsEmpty()) {
    ApplyRtf(rtf_);
    rtf_.Empty();
  } else {
    const SStringW text = SWindow::GetText(false);
    if (!text.IsEmpty()) SendToServices(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // This has to follow the creation of the host: without host_, UpdateInsets stops before it works
  // out the extent or tells the services.
  UpdateInsets();
  UpdateDragDrop();
  return 0;
}

void SRichEdit::OnDestroy() {
  // The focus goes first, while host_ still exists: OnKillFocus returns at once without a host and
  // would not give the input context back to the host window.
  if (IsFocused()) ReleaseFocus();
  if (dropRegistered_ && GetContainer()) GetContainer()->RemoveDropTarget(GetHandle());
  dropRegistered_ = false;
  if (ITextServices* services = GetTextServices()) services->OnTxInPlaceDeactivate();
  if (host_) {
    host_->Release();
    host_ = nullptr;
  }
  SWindow::OnDestroy();
}

void SRichEdit::UpdateDragDrop() {
  // Safe to repeat: dropRegistered_ tells whether a target is in place, so only a real change adds
  // or removes one. A read-only edit takes no drops even with kOptDragDrop set.
  const bool on = (options_ & kOptDragDrop) && !(style_ & ES_READONLY);
  ISwndContainer* container = GetContainer();
  if (!container || !GetTextServices()) return;
  if (on && !dropRegistered_) {
    auto* target = new SRicheditDropTarget(GetTextServices());
    dropRegistered_ = container->AddDropTarget(GetHandle(), target) != FALSE;
    // Gives up the reference held here, whether or not the container took the target.
    target->Release();
  } else if (!on && dropRegistered_) {
    container->RemoveDropTarget(GetHandle());
    dropRegistered_ = false;
  }
}

// A single plain line is centred vertically (its insets are what is left of
// the height around one line); otherwise the padding is the inset.
void SRichEdit::UpdateInsets() {
  const RECT client = ClientRect();
  const RECT padding = GetStyle().GetScaledPadding();
  const int height = client.bottom - client.top;
  int top = padding.top, bottom = padding.bottom;
  // Centring needs all three: not rich, kOptVCenter set and not multiline. A height of 30 with a
  // line of 16 gives 7 above and below; a height of 12 gives -2, so a line too tall for the box
  // overhangs evenly.
  if (!((options_ & kOptRich) || !(options_ & kOptVCenter) || (style_ & ES_MULTILINE))) {
    top = bottom = (height - lineHeight_) / 2;
  }
  insetPx_ = RECT{padding.left, top, padding.right, bottom};
  if (!host_) return;
  const SIZE ppi = PixelsPerInch();
  // The services measure in hundredths of a millimetre, 2540 to the inch: 96 pixels at 96 per inch
  // become 2540. The pixel and metric insets describe the same edges and must change together.
  extent_.cx = ScaleBy(client.right - client.left, 2540, ppi.cx);
  extent_.cy = ScaleBy(height, 2540, ppi.cy);
  insetHiMetric_ = RECT{ScaleBy(padding.left, 2540, ppi.cx), ScaleBy(top, 2540, ppi.cy),
                        ScaleBy(padding.right, 2540, ppi.cx), ScaleBy(bottom, 2540, ppi.cy)};
  const bool focused = IsFocused() != FALSE;
  // A focused edit is taken through a full deactivation and activation around the change, so the
  // caret is hidden first and set up again for the new rectangle. The new sizes are stored before
  // the services hear of them.
  if (focused) DeactivateServices();
  GetTextServices()->OnTxPropertyBitsChange(TXTBIT_CLIENTRECTCHANGE | TXTBIT_EXTENTCHANGE,
                                            TXTBIT_CLIENTRECTCHANGE | TXTBIT_EXTENTCHANGE);
  if (focused) ActivateServices();
}

// Callers must have checked host_; neither this nor DeactivateServices does. The host is marked
// active before the services are told, and DeactivateServices mirrors the same three steps.
void SRichEdit::ActivateServices() {
  host_->SetActive(true);
  GetTextServices()->OnTxUIActivate();
  SendToServices(WM_SETFOCUS, 0, 0);
}

void SRichEdit::DeactivateServices() {
  host_->SetActive(false);
  GetTextServices()->OnTxUIDeactivate();
  SendToServices(WM_KILLFOCUS, 0, 0);
  if (GetContainer()) GetContainer()->ShowCaret(FALSE);
}

void SRichEdit::OnPaint(IRenderTarget* rt) {
  ITextServices* services = GetTextServices();
  if (!services) return;
  RECT client = ClientRect();
  // The clip, device context, graphics mode and alpha record are undone below in the reverse
  // order.
  rt->PushClipRect(&client, 1 /* and */);
  HDC dc = rt->GetDC(0);
  const int oldMode = SetGraphicsMode(dc, GM_COMPATIBLE);
  GdiAlphaRecord alpha;
  // GDI text drawing doesn't maintain the alpha channel, so the alpha under the client area is
  // saved before TxDraw and put back after it.
  GdiAlphaSave(dc, &client, &alpha);
  // TxDraw takes the bounds as RECTL and the update area as RECT. Both are the whole client area,
  // and the clip pushed above limits what is really touched.
  const RECTL bounds{client.left, client.top, client.right, client.bottom};
  services->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &bounds, nullptr, &client, nullptr, 0,
                   TXTVIEW_ACTIVE);
  GdiAlphaRestore(&alpha);
  SetGraphicsMode(dc, oldMode);
  rt->ReleaseDC(dc);
  rt->PopClip();
}

void SRichEdit::OnShowWindow(BOOL show, UINT status) {
  SWindow::OnShowWindow(show, status);
  if (!IsVisible(TRUE) && GetContainer() && GetContainer()->GetHostHwnd()) {
    // The cursor may have been the text beam of a window now gone.
    ::PostMessageW(GetContainer()->GetHostHwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(GetContainer()->GetHostHwnd()),
                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  }
}

// The font of the nearest window in the chain that names one; else the
// framework's default font at the window's scale, the one its host paints
// every other window's text in.
IFont* SRichEdit::FontInEffect(int scale) {
  for (SWindow* w = this; w; w = w->GetParent())
    if (IFont* font = w->GetStyle().GetFontForState(0)) return font;
  SFontPool* fonts = SFontPool::getSingletonPtr();
  return fonts ? fonts->GetFontByDescription(SStringW(), scale) : nullptr;
}

void SRichEdit::UpdateScale(int scale) {
  SWindow::UpdateScale(scale);
  // The scale is passed on explicitly so that a fallback font comes in the new size; the notice
  // then makes the services drop the old default format.
  BuildDefaultCharFormat(FontInEffect(scale));
  NotifyBits(TXTBIT_CHARFORMATCHANGE);
}

SStringW SRichEdit::GetText(bool raw) const {
  ITextServices* services = GetTextServices();
  // Before creation and after destruction the base class's text is the only one there is.
  if (!services) return SWindow::GetText(raw);
  LRESULT length = 0;
  services->TxSendMessage(WM_GETTEXTLENGTH, 0, 0, &length);
  SStringW text;
  if (length <= 0) return text;
  // WM_GETTEXT counts the terminator in its size, hence the extra character: 5 characters need a
  // buffer of 6. The string is then cut to the count really copied, not to the length announced.
  wchar_t* buffer = text.GetBuffer(static_cast<int>(length) + 1);
  LRESULT copied = 0;
  services->TxSendMessage(WM_GETTEXT, static_cast<WPARAM>(length + 1), reinterpret_cast<LPARAM>(buffer), &copied);
  text.ReleaseBuffer(static_cast<int>(copied));
  return text;
}

void SRichEdit::SetText(const SStringW& text) {
  if (!GetTextServices()) {
    // Kept by the base class until OnCreate passes it to the services.
    SWindow::SetText(text);
    return;
  }
  // Sent through this window's own WM_SETTEXT case rather than straight to the services, so that
  // maxLength_ grows with a longer text.
  SendSwndMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  Invalidate();
}

UINT SRichEdit::GetDlgCode() const {
  // These bits have to agree with OnKeyDown and OnChar, which turn away Tab and Return under the
  // same two settings.
  UINT code = 1 | 8;  // arrows and characters
  if (options_ & kOptWantTab) code |= 2;
  if (style_ & ES_WANTRETURN) code |= 4;
  return code;
}

BOOL SRichEdit::ApplyStyleCursor(POINT pt) {
  ITextServices* services = GetTextServices();
  const RECT client = ClientRect();
  if (!services || !PtInRect(&client, pt)) return SWindow::ApplyStyleCursor(pt);
  // The services need a device context to hit-test the text, so the screen's is borrowed for the
  // call.
  HDC dc = ::GetDC(nullptr);
  services->OnTxSetCursor(DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &client, pt.x, pt.y);
  ::ReleaseDC(nullptr, dc);
  return TRUE;
}

// --- focus ------------------------------------------------------------------

void SRichEdit::OnSetFocus() {
  // A hidden or disabled edit leaves the services inactive, so no caret appears.
  if (!host_ || !IsVisible(TRUE) || IsDisabled(TRUE)) return;
  ActivateServices();
  // The whole text, however long: a 0xFFFF end stops short of longer texts.
  if (options_ & kOptAutoSel) SendToServices(EM_SETSEL, 0, -1);
  HWND hwnd = GetContainer() ? GetContainer()->GetHostHwnd() : nullptr;
  // Password and number fields work without an input method. The context belongs to the host
  // window, which other framework windows share, so OnKillFocus must give it back. imcDetached_
  // keeps a second WM_SETFOCUS from overwriting savedImc_ with the null now associated.
  if ((style_ & (ES_PASSWORD | ES_NUMBER)) && hwnd && !imcDetached_) {
    savedImc_ = ImmAssociateContext(hwnd, nullptr);
    imcDetached_ = true;
  }
}

void SRichEdit::OnKillFocus() {
  if (!host_) return;
  DeactivateServices();
  HWND hwnd = GetContainer() ? GetContainer()->GetHostHwnd() : nullptr;
  // The flag decides, not savedImc_, because the saved context may itself be null.
  if (imcDetached_ && hwnd) ImmAssociateContext(hwnd, savedImc_);
  imcDetached_ = false;
  savedImc_ = nullptr;
}

// --- input ------------------------------------------------------------------

BOOL SRichEdit::OnKeyDown(WPARAM key, LPARAM flags) {
  EventKeyDown e(this);
  e.nChar = static_cast<UINT>(key);
  e.nFlags = static_cast<UINT>(flags);
  // Handlers see the key before the services do and can stop it with bCancel.
  RaiseEvent(&e);
  if (e.bCancel) return FALSE;
  // Return of a single line goes on to the host, where a dialog's default
  // button takes it.
  if (key == VK_RETURN && !(style_ & ES_WANTRETURN) && !KeyHeld(VK_CONTROL)) return FALSE;
  return SendToServices(WM_KEYDOWN, key, flags);
}

BOOL SRichEdit::OnChar(WPARAM ch, UINT msg, LPARAM flags) {
  const bool ctrl = KeyHeld(VK_CONTROL);
  if (ch == L'\t' && !(options_ & kOptWantTab) && !ctrl) return FALSE;
  if ((ch == 10 || ch == 13) && !ctrl && !(style_ & ES_WANTRETURN)) return FALSE;
  // Codes below 0x20, such as Backspace, pass through. The test looks at one character at a time
  // and not at its place in the number. Returning TRUE swallows a refused one, where FALSE would
  // report it as unhandled.
  if ((style_ & ES_NUMBER) && ch >= 0x20 && !((ch >= L'0' && ch <= L'9') || ch == L'-' || ch == L'.' || ch == L','))
    return TRUE;  // dropped
  return SendToServices(msg, ch, flags);
}

BOOL SRichEdit::BuildContextMenu(SWin32Menu& menu) {
  SRicheditMenuDef* def = SRicheditMenuDef::getSingletonPtr();
  if (!def || !def->GetMenuDef() || !menu.LoadFromNode(def->GetMenuDef())) return FALSE;
  DWORD start = 0, end = 0;  // EM_GETSEL fills DWORDs
  SendToServices(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const LONG selStart = static_cast<LONG>(start), selEnd = static_cast<LONG>(end);
  // Equal ends mean a bare caret with nothing selected.
  const bool hasSel = selStart < selEnd;
  const bool readOnly = (style_ & ES_READONLY) != 0;
  LRESULT canPaste = 0;
  SendToServices(EM_CANPASTE, 0, 0, &canPaste);
  LRESULT length = 0;
  SendToServices(WM_GETTEXTLENGTH, 0, 0, &length);
  HMENU h = menu.GetHMenu();
  // The numbers 1 to 5 must match both the menu definition and the switch in OnRButtonDown. With
  // characters 3 to 7 selected in a read-only edit, 2 stays enabled while 1, 3 and 4 are grayed.
  auto gray = [h](UINT id, bool off) { EnableMenuItem(h, id, MF_BYCOMMAND | (off ? MF_GRAYED : MF_ENABLED)); };
  gray(1, !hasSel || readOnly);
  gray(2, !hasSel);
  gray(3, canPaste == 0 || readOnly);
  gray(4, !hasSel || readOnly);
  gray(5, length == 0);
  return TRUE;
}

void SRichEdit::OnRButtonDown(POINT pt) {
  EventCtxMenu ctx(this);
  ctx.pt = pt;
  if (RaiseEvent(&ctx) || ctx.bCancel) return;
  // The focus comes before the menu is built: with kOptAutoSel, gaining it selects the whole text,
  // and BuildContextMenu grays items by the selection.
  SetFocus();
  SWin32Menu menu;
  if (!BuildContextMenu(menu)) return;
  HWND hwnd = GetContainer() ? GetContainer()->GetHostHwnd() : nullptr;
  POINT screen = pt;
  if (hwnd) ::ClientToScreen(hwnd, &screen);
  // TPM_RETURNCMD hands the chosen id back here instead of posting a command; a dismissed menu
  // gives 0, which the switch ignores.
  const UINT cmd = menu.ShowPopup(TPM_RETURNCMD, screen.x, screen.y, hwnd, nullptr, 100);
  EventREMenu e(this);
  e.uCmd = cmd;
  // A handler that returns true replaces the built-in action. Ids outside 1 to 5 reach handlers
  // too, so a menu definition can hold entries of its own.
  if (RaiseEvent(&e)) return;
  switch (cmd) {
    case 1: SendToServices(WM_CUT, 0, 0); break;
    case 2: SendToServices(WM_COPY, 0, 0); break;
    case 3: SendToServices(WM_PASTE, 0, 0); break;
    case 4: SendToServices(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"")); break;
    case 5: SendToServices(EM_SETSEL, 0, -1); break;
    default: break;
  }
}

LRESULT SRichEdit::OnSetCharFormat(WPARAM range, const CHARFORMAT2W* format) {
  // Range 0 sets the default format, which is copied whole into charFormat_ below, so a shorter
  // structure must be refused: the copy would read past its end.
  if (range == 0 && format->cbSize != sizeof(CHARFORMAT2W)) {
    SLOGW(SLOG_LEVEL_ERROR, "ORIEL::SRichEdit::OnSetCharFormat", L"%s",
          L"set default char format failed! only CHARFORMAT2W can be set for default char format");
    return 0;
  }
  SendToServices(EM_SETCHARFORMAT, range, reinterpret_cast<LPARAM>(format));
  if (range == 0) {
    charFormat_ = *format;
    NotifyBits(TXTBIT_CHARFORMATCHANGE);
  }
  return 1;
}

BOOL SRichEdit::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  switch (msg) {
    case SWM_SIZE:
      // The base class handles the new size first, because UpdateInsets reads the client
      // rectangle.
      SWindow::HandleSwndMessage(msg, wParam, lParam, result);
      UpdateInsets();
      return TRUE;
    case WM_SETFOCUS:
      SWindow::HandleSwndMessage(msg, wParam, lParam, result);
      OnSetFocus();
      return TRUE;
    case WM_KILLFOCUS:
      SWindow::HandleSwndMessage(msg, wParam, lParam, result);
      OnKillFocus();
      return TRUE;
    case WM_LBUTTONDOWN:
      // With the capture, a selection dragged out of the window keeps getting mouse moves. It is
      // released on button up, after the services have seen that message.
      SetCapture();
      if (!IsFocused()) {
        SetFocus();
        // The first click only selects all.
        if (options_ & kOptAutoSel) return TRUE;
      }
      SendToServices(msg, wParam, lParam);
      return TRUE;
    case WM_LBUTTONUP:
      SendToServices(msg, wParam, lParam);
      ReleaseCapture();
      return TRUE;
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE: SendToServices(msg, wParam, lParam); return TRUE;
    case WM_RBUTTONDOWN: OnRButtonDown(PointOf(lParam)); return TRUE;
    case WM_MOUSEWHEEL:
      if (style_ & ES_MULTILINE) {
        // One line per message, whatever the distance. The cast to SHORT restores the sign: -120
        // arrives as 0xFF88, which would otherwise count as positive.
        SendToServices(WM_VSCROLL, static_cast<SHORT>(HIWORD(wParam)) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
        return TRUE;
      }
      return SWindow::HandleSwndMessage(msg, wParam, lParam, result);
    case WM_KEYDOWN: return OnKeyDown(wParam, lParam);
    case WM_CHAR:
    case WM_IME_CHAR: return OnChar(wParam, msg, lParam);
    // The text services lay the input method's composition out inside the
    // text, pushing what follows along, and keep the caret in it.
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION: return SendToServices(msg, wParam, lParam);
    case WM_SETTEXT: {
      if (!SendToServices(WM_SETTEXT, wParam, lParam)) return TRUE;
      const size_t length = lParam ? wcslen(reinterpret_cast<LPCWSTR>(lParam)) : 0;
      // Text set by the program may exceed the limit, which then rises to fit: with a limit of 10,
      // a text of 25 characters makes it 25. A shorter text doesn't lower it.
      if (length > maxLength_) maxLength_ = static_cast<DWORD>(length);
      result = 1;
      return TRUE;
    }
    case EM_SETCHARFORMAT: result = OnSetCharFormat(wParam, reinterpret_cast<const CHARFORMAT2W*>(lParam)); return TRUE;
    case EM_SETPARAFORMAT: {
      const auto* format = reinterpret_cast<const PARAFORMAT*>(lParam);
      // Only the full PARAFORMAT2 size is accepted; a null pointer or the shorter structure gives
      // 0.
      result = format && format->cbSize == sizeof(PARAFORMAT2) && SendToServices(msg, wParam, lParam) ? 1 : 0;
      return TRUE;
    }
    case EM_EXLIMITTEXT:
      maxLength_ = lParam == 0 ? 0x7fff : static_cast<DWORD>(lParam);
      NotifyBits(TXTBIT_MAXLENGTHCHANGE);
      result = 1;
      return TRUE;
    case EM_SETREADONLY:
      // Taking the attribute's route with loading FALSE keeps the style bit, the services and the
      // drop target in step.
      result = SUCCEEDED(ApplyAttribute(SStringW(L"readOnly"), SStringW(wParam ? L"1" : L"0"), FALSE));
      return TRUE;
    case WM_SETFONT: {
      // The parameter carries the framework's IFont pointer, not a GDI font handle; null returns
      // to the inherited font.
      IFont* font = reinterpret_cast<IFont*>(wParam);
      BuildDefaultCharFormat(font ? font : FontInEffect(GetScale()));
      NotifyBits(TXTBIT_CHARFORMATCHANGE);
      return TRUE;
    }
    case UM_STIMER: SendToServices(WM_TIMER, wParam, lParam); return TRUE;
    case WM_TIMER:
      // A one-shot timer: it is killed on its first tick.
      if (wParam == kRepaintTimer) {
        Invalidate();
        KillTimer(kRepaintTimer);
        return TRUE;
      }
      return SWindow::HandleSwndMessage(msg, wParam, lParam, result);
    default: return SWindow::HandleSwndMessage(msg, wParam, lParam, result);
  }
}

// Whatever neither this window nor its bases handle goes to the text
// services.
BOOL SRichEdit::HandleDefaultMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Answered with the window's client rectangle instead of being passed to the services.
  if (msg == EM_GETRECT) {
    if (lParam) *reinterpret_cast<RECT*>(lParam) = ClientRect();
    return TRUE;
  }
  if (!GetTextServices()) return FALSE;
  return SendToServices(msg, wParam, lParam, &result);
}

}  // namespace ORIEL
