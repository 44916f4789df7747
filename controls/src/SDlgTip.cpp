#include "controls/SDlgTip.h"

#include <algorithm>
#include <optional>

#include "control/SScrollView.h"
#include "controls/SharedTip.h"
#include "core/SWndTextMeasure.h"
#include "event/SWndEvents.h"

namespace ORIEL {

namespace {

constexpr const wchar_t* kLayout = L"LAYOUTGLOBAL:XML_TIP";

void SetAttr(SWindow* window, const wchar_t* name, const SStringW& value) {
  if (window) window->ApplyAttribute(SStringW(name), value, FALSE);
}

SStringW SizeText(int cx, int cy) {
  SStringW text;
  text.Format(L"%d,%d", cx, cy);
  return text;
}

// Pixels measured at `scale` per cent, at scale 100, rounded up so that
// what was measured still fits once scaled again.
int AtScale100(int pixels, int scale) { return (pixels * 100 + scale - 1) / scale; }

}  // namespace

SDlgTip::SDlgTip(const SStringW& title, const SStringW& line1, const SStringW& line2, const SStringW& iconSkin,
                 const SStringW& okText, const SStringW& noText)
    : SDlgBase(kLayout), title_(title), iconSkin_(iconSkin), okText_(okText), noText_(noText) {
  AddText(line1);
  AddText(line2);
}

SDlgTip::SDlgTip(const SStringW& title, const SStringW& okText, const SStringW& noText)
    : SDlgBase(kLayout), title_(title), okText_(okText), noText_(noText) {}

SDlgTip::SDlgTip() : SDlgBase(kLayout) {}

SDlgTip::~SDlgTip() = default;

SDlgTip& SDlgTip::AddText(const SStringW& text) {
  if (!text.IsEmpty()) lines_.push_back(text);
  return *this;
}

INT_PTR SDlgTip::DoModal(HWND owner) {
  CSharedTip& shared = CSharedTip::Instance();
  const uint64_t group = shared.NewGroup();
  if (!AsksSomething() && shared.Join(group, heading, lines_)) return kOk;
  return shared.Run(*this, owner, group, heading, AsksSomething());
}

SDlgTip& SDlgTip::InsertText(size_t at, const SStringW& text) {
  if (!text.IsEmpty()) lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(std::min(at, lines_.size())), text);
  return *this;
}

SDlgTip& SDlgTip::SetTitle(const SStringW& text) {
  title_ = text;
  return *this;
}

SDlgTip& SDlgTip::SetOkText(const SStringW& text) {
  okText_ = text;
  return *this;
}

SDlgTip& SDlgTip::SetNoText(const SStringW& text) {
  noText_ = text;
  return *this;
}

SDlgTip& SDlgTip::SetIconSkin(const SStringW& name) {
  iconSkin_ = name;
  return *this;
}

void SDlgTip::FindChildren() {
  auto find = [this](const wchar_t* name) { return FindDescendantByName(SStringW(name)); };
  wndTip_ = find(L"wnd_tip");
  // The lines' scrolling view, around them.
  viewTip_ = wndTip_ ? wndTip_->GetParent() : nullptr;
  winTxt_ = find(L"win_txt");
  winPadding_ = find(L"win_padding");
  borderLeft_ = find(L"win_borderLeft");
  borderRight_ = find(L"win_borderRight");
  titleName_ = find(L"title_name");
  btnOk_ = find(L"btn_ok");
  btnNo_ = find(L"btn_no");
  btnClose_ = find(L"btn_close");
  imgTip_ = find(L"img_tip");
}

bool SDlgTip::WorkArea(RECT* area) const {
  HWND hwnd = GetHwnd();
  HWND owner = GetWindow(hwnd, GW_OWNER);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromWindow(owner ? owner : hwnd, MONITOR_DEFAULTTONEAREST), &info)) return false;
  *area = info.rcWork;
  return true;
}

namespace {

// The scale the dialog takes on this window's monitor.
int TargetScale(HWND hwnd) {
  const int scale = DpiHandlingOn() ? ScaleForDpi(static_cast<int>(GetDpiForWindow(hwnd))) : 100;
  return scale > 0 ? scale : 100;
}

}  // namespace

// The layout is made at scale 100 and scaled afterwards: the limits are
// taken back to scale 100 so the scaled dialog still fits.
int SDlgTip::WidthLimit() const {
  RECT work{};
  if (!WorkArea(&work)) return 0;
  return (work.right - work.left - kScreenMargin) * 100 / TargetScale(GetHwnd());
}

int SDlgTip::HeightLimit() const {
  RECT work{};
  if (!WorkArea(&work)) return 0;
  return (work.bottom - work.top - kScreenMargin) * 100 / TargetScale(GetHwnd());
}

int SDlgTip::CurrentScale() const {
  const int scale = GetScale();
  return scale > 0 ? scale : 100;
}

SStringW SDlgTip::WrapLine(SWindow* control, const SStringW& line, int width, int* count) {
  SStringW out;
  int lines = 0;
  int start = 0;
  const int length = line.GetLength();
  while (start < length) {
    ++lines;
    // The longest piece from `start` that fits, at least one character.
    int lo = 1, hi = length - start;
    while (lo < hi) {
      const int mid = (lo + hi + 1) / 2;
      if (MeasureTextSize(control, line.Mid(start, mid), false).cx <= width) lo = mid;
      else hi = mid - 1;
    }
    int take = lo;
    // Between words where the piece ends inside one.
    if (start + take < length && line[start + take] != L' ') {
      for (int i = take - 1; i > 0; --i) {
        if (line[start + i] == L' ') {
          take = i + 1;
          break;
        }
      }
    }
    SStringW piece = line.Mid(start, take);
    piece.TrimRight();
    if (!out.IsEmpty()) out += L"\n";
    out += piece;
    start += take;
    while (start < length && line[start] == L' ') ++start;
  }
  *count = std::max(lines, 1);
  return out;
}

SWindow* SDlgTip::AddTextControl(const SStringW& text) {
  if (!wndTip_) return nullptr;
  SWindow* control = wndTip_->CreateChildrenFromString(SStringW(L"<edit class=\"_style.tipTxt\"/>"));
  if (control) SetLineText(control, text);
  return control;
}

void SDlgTip::SetLineText(SWindow* control, const SStringW& text) {
  control->SetText(text);
  // The text engine does not size itself to its text: the control is given
  // the size of its lines and padding.
  const SIZE size = MeasureTextSize(control, text, true);
  const int scale = CurrentScale();
  SetAttr(control, L"size",
          SizeText(AtScale100(size.cx, scale) + 2 * kLinePadding, AtScale100(size.cy, scale) + 2 * kLinePadding));
}

void SDlgTip::SetLabelText(SWindow* window, const SStringW& text) {
  if (!window) return;
  window->SetText(text);
  window->SetTipText(text);
  SetAttr(window, L"size", text.IsEmpty() ? SStringW(L"0,0") : SStringW(L"-1,-1"));
}

void SDlgTip::SetButtonText(SWindow* button, const SStringW& text, int scale) {
  if (!button) return;
  const SIZE size = MeasureTextSize(button, text, false);
  button->SetText(text);
  SetAttr(
      button, L"size",
      text.IsEmpty() ? SStringW(L"0,0") : SizeText(AtScale100(size.cx, scale) + 36, AtScale100(size.cy, scale) + 8));
  button->SetTipText(text);
}

int SDlgTip::LayOutLines(int widthLimit, int reserve) {
  const int scale = CurrentScale();
  int rows = 0;
  for (const SStringW& line : lines_) {
    SWindow* control = AddTextControl(line);
    if (!control) continue;
    const int measured = AtScale100(MeasureTextSize(control, line, false).cx, scale);
    const int w = rect_.right - rect_.left;
    int lineRows = 1;
    if (measured > w - kTextMargin - reserve) {
      int width = std::max(w, measured + reserve) + kWidenMargin;
      if (widthLimit > 0 && width > widthLimit) {
        // Wider than the screen allows: the line wraps inside the limit.
        width = std::max(widthLimit, w);
        const SStringW wrapped = WrapLine(control, line, (width - kTextMargin - reserve) * scale / 100, &lineRows);
        SetLineText(control, wrapped);
      }
      rect_.right = rect_.left + width;
    }
    rows += lineRows;
  }
  return rows;
}

void SDlgTip::CalcLayout() {
  if (!GetHwnd() || !layoutBase_) return;
  const int scale = CurrentScale();
  // Run again, it lays the current texts out afresh rather than adding to
  // what the last run made.
  const auto startOver = [this] {
    rect_ = *layoutBase_;
    if (!iconSkin_.IsEmpty()) rect_.bottom += kIconHeight;
    if (wndTip_)
      while (SWindow* old = wndTip_->GetRelative(GSW_FIRSTCHILD)) wndTip_->DeleteChild(old);
  };
  startOver();
  if (titleName_) titleName_->SetText(title_);
  SetAttr(winTxt_, L"gravity", lines_.size() >= 2 ? SStringW(L"left") : SStringW(L"center"));
  if (!iconSkin_.IsEmpty()) {
    SetAttr(winPadding_, L"size", SStringW(L"9,9"));
    SetAttr(imgTip_, L"size", SStringW(L"-1,-1"));
    SetAttr(imgTip_, L"skin", iconSkin_);
  } else {
    SetAttr(winPadding_, L"size", SStringW(L"0,0"));
    SetAttr(imgTip_, L"size", SStringW(L"0,0"));
  }
  const int widthLimit = WidthLimit();
  const int heightLimit = HeightLimit();
  int rows = LayOutLines(widthLimit, 0);
  const int withoutLines = rect_.bottom - rect_.top;
  // More lines than the screen's height holds: they scroll, and the
  // buttons stay on the screen below them. Laid out again with room for
  // the scroll bar beside the text.
  linesScroll_ = heightLimit > 0 && withoutLines + kLineHeight * rows > heightLimit;
  auto* view =
      viewTip_ && viewTip_->IsClass(SScrollView::GetClassName()) ? static_cast<SScrollView*>(viewTip_) : nullptr;
  if (linesScroll_) {
    const int bar = view ? AtScale100(view->GetScrollBarWidth(), scale) : 0;
    startOver();
    rows = LayOutLines(widthLimit, bar);
  }
  const int linesHeight = linesScroll_ ? std::max(heightLimit - withoutLines, kLineHeight) : kLineHeight * rows;
  rect_.bottom += linesHeight;
  SetAttr(viewTip_, L"size",
          linesScroll_ ? SizeText(rect_.right - rect_.left - kTextMargin, linesHeight) : SStringW(L"-1,-1"));
  // Worked out at scale 100; a dialog already scaled takes it scaled.
  MoveWindow(GetHwnd(), rect_.left, rect_.top, (rect_.right - rect_.left) * scale / 100,
             (rect_.bottom - rect_.top) * scale / 100, TRUE);
  CenterOnOwner(::GetParent(GetHwnd()));
  SetButtonText(btnOk_, okText_, scale);
  SetButtonText(btnNo_, noText_, scale);
  // Without a second button OK stands at the right end of the row.
  const bool single = noText_.IsEmpty();
  SetAttr(borderLeft_, L"weight", single ? SStringW(L"1") : SStringW(L"0"));
  SetAttr(borderRight_, L"weight", single ? SStringW(L"0") : SStringW(L"1"));
  if (btnClose_) btnClose_->SetVisible(closable ? TRUE : FALSE, FALSE);
}

BOOL SDlgTip::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result, DWORD mapId) {
  if (mapId == 0 && msg == WM_INITDIALOG) {
    FindChildren();
    RECT placed{};
    ::GetWindowRect(hwnd, &placed);
    layoutBase_ = placed;
    CalcLayout();
    layoutDone_ = true;
    SetWindowTextW(hwnd, title_.c_str());
    const BOOL handled = SDlgBase::HandleWindowMessage(hwnd, msg, wParam, lParam, result, mapId);
    // Scaled around its centre, a tall dialog may now reach past the
    // screen's edge: it is centred on its owner again, inside the screen.
    CenterOnOwner(::GetParent(hwnd));
    return handled;
  }
  if (mapId == 0 && msg == WM_MOUSEWHEEL && linesScroll_ && viewTip_) {
    // The wheel scrolls the lines wherever it turns over the tip: a text
    // line would take it for its own text, which never scrolls.
    viewTip_->SendSwndMessage(msg, wParam, lParam);
    result = 0;
    return TRUE;
  }
  return SDlgBase::HandleWindowMessage(hwnd, msg, wParam, lParam, result, mapId);
}

BOOL SDlgTip::OnHostEvent(EventArgs* e) {
  if (e && e->GetId() == EventCmd::EventID) {
    const SStringW& name = e->nameFrom;
    INT_PTR code = 0;
    if (name == L"btn_close") code = kClose;
    else if (name == L"btn_no") code = kNo;
    else if (name == L"btn_ok") code = kOk;
    if (code) {
      e->bubbleUp = 0;
      EndDialog(code);
      return TRUE;
    }
  }
  return SDlgBase::OnHostEvent(e);
}

}  // namespace ORIEL
