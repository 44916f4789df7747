/*
 * A date and time field edited segment by segment, with a calendar that drops down from its
 * button. Digits, arrow keys and the wheel change value_ directly; accum_ and typed_ track an
 * unfinished entry, and before_ holds the value to fall back on. EndEditing settles such an entry
 * before the selection moves, a step is made or the calendar opens. The calendar is created once
 * and moves into a pop-up window while it is open. Its choices come back through
 * OnCalendarChanged, and the pop-up's end comes back through ReleaseDropDown.
 */
#include "control/SDateTimePicker.h"

#include <algorithm>

#include "control/SControlPaint.h"
#include "core/SApplication.h"
#include "core/SCalendarCore.h"
#include "core/SLog.h"
#include "res.mgr/SSkinPool.h"

namespace ORIEL {
namespace {

constexpr int kSysDropBtn = 7;
constexpr int kSysBorder = 6;
constexpr UINT kCentredLine = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
constexpr UINT kShowWithoutActivation = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW;

int DaysOf(int year, int month) { return CalendarDaysOfMonth(year, month); }

// The day brought within its month when the date does not exist.
void ClampDay(SYSTEMTIME& t) {
  if (!CalendarIsDateValid(t.wYear, t.wMonth, t.wDay)) {
    const int days = DaysOf(t.wYear, t.wMonth);
    // Only a day beyond the month's end is lowered: 31 April becomes 30 April, while a day of 0
    // stays 0 for Settled to replace.
    if (days > 0 && t.wDay > days) t.wDay = static_cast<WORD>(days);
  }
}

// One step past either end comes round to the other: with 1 to 12, 13 gives 1 and 0 gives 12.
int Wrap(int v, int lo, int hi) { return v < lo ? hi : v > hi ? lo : v; }

}  // namespace

SDateTimePicker::SDateTimePicker() {
  GetLocalTime(&value_);
  before_ = value_;
  if (SSkinPoolMgr* pools = SSkinPoolMgr::getSingletonPtr()) btnSkin_ = pools->FindSystemSkin(kSysDropBtn, 100);
  SWindow::ApplyAttribute(SStringW(L"ncskin"), SStringW(SystemSkinName(kSysBorder)), TRUE);
  SWindow::ApplyAttribute(SStringW(L"margin"), SStringW(L"1"), TRUE);
  SWindow::ApplyAttribute(SStringW(L"align"), SStringW(L"left"), TRUE);
  SWindow::ApplyAttribute(SStringW(L"valign"), SStringW(L"middle"), TRUE);
  SWindow::ApplyAttribute(SStringW(L"focusable"), SStringW(L"1"), TRUE);
  GetEventSet()->AddEvent(EventDateTimeChanged::EventID, EventDateTimeChanged::EventName());
}

SDateTimePicker::~SDateTimePicker() {
  // The picker holds the calendar's reference itself, so it must both shut it down and release it.
  if (calendar_) {
    calendar_->SendSwndMessage(SWM_DESTROY);
    calendar_->Release();
  }
}

HRESULT SDateTimePicker::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (AttrNameIs(name, L"btnSkin")) {
    SSkinPoolMgr* pools = SSkinPoolMgr::getSingletonPtr();
    // The name is kept so that UpdateScale can fetch the same skin for another scale.
    btnSkinName_ = value;
    btnSkin_ = pools ? pools->GetSkin(value, GetScale()) : nullptr;
  } else if (AttrNameIs(name, L"timeEnable")) {
    timeEnable_ = ParseAttrBool(value);
  } else if (AttrNameIs(name, L"dropWidth")) {
    dropWidth_ = ParseAttrInt(value);
  } else {
    return SWindow::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, S_FALSE);
}

// Only the calendar is made from the children: "calstyle" holds its look.
BOOL SDateTimePicker::CreateChildren(pugi::xml_node element) {
  SApplication* app = SApplication::getSingletonPtr();
  IObject* made = app ? app->NewWindowByClass(SCalendarEx::GetClassName()) : nullptr;
  calendar_ = dynamic_cast<SCalendarEx*>(made);
  if (!calendar_) {
    // An object of another class may have been made under that name; it is released here because
    // calendar_ never took it.
    if (made) made->Release();
    SLOGW(SLOG_LEVEL_ERROR, "ORIEL::SDateTimePicker::CreateChildren", L"the picker's calendar could not be made");
    return FALSE;
  }
  calendar_->SetContainer(GetContainer());
  // The node is copied into the picker's own document, so it does not depend on the caller's.
  // Without a "calstyle" child the copy yields a null node, and an empty one is added instead.
  pugi::xml_node style = calStyle_.append_copy(XmlChild(element, L"calstyle"));
  if (!style) style = calStyle_.append_child("calstyle");
  calendar_->LoadXmlNode(style);
  calendar_->ApplyAttribute(SStringW(L"pos"), SStringW(L"0,0,-0,-0"), TRUE);
  calendar_->SetOwner(this);
  calendar_->SetVisible(FALSE);
  calendar_->SubscribeEvent(EventCalendarExChanged::EventID, [this](EventArgs* e) { return OnCalendarChanged(e); });
  calendar_->SubscribeEvent(EventCmd::EventID, [this](EventArgs*) {
    CloseUp(2);
    return true;
  });
  return TRUE;
}

bool SDateTimePicker::OnCalendarChanged(EventArgs* e) {
  auto* c = static_cast<EventCalendarExChanged*>(e);
  // Only the date is replaced; the time of day stays. value_ is complete before the event is
  // raised, so a handler that asks for the text gets the new date.
  value_.wYear = c->iNewYear;
  value_.wMonth = c->iNewMonth;
  value_.wDay = c->iNewDay;
  Invalidate();
  EventDateTimeChanged changed(this);
  changed.newTime = value_;
  RaiseEvent(&changed);
  return true;
}

SStringW SDateTimePicker::GetText(bool) const {
  // Takes value_ as it stands, even in the middle of an entry: a year of which only 20 has been
  // typed reads 0020.
  SStringW text = SStringW().Format(L"%04d-%02d-%02d", value_.wYear, value_.wMonth, value_.wDay);
  if (timeEnable_) text += SStringW().Format(L" %02d:%02d:%02d", value_.wHour, value_.wMinute, value_.wSecond);
  return text;
}

void SDateTimePicker::SetTime(const SYSTEMTIME& time) {
  value_ = time;
  // Dropping the unfinished entry keeps a later EndEditing from mixing parts of before_ into the
  // new time. No change event is raised here.
  accum_ = 0;
  typed_ = 0;
  Invalidate();
}

void SDateTimePicker::SetTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME t = value_;
  t.wYear = year, t.wMonth = month, t.wDay = day, t.wHour = hour, t.wMinute = minute, t.wSecond = second;
  SetTime(t);
}

// --- geometry ---------------------------------------------------------------

void SDateTimePicker::MeasureUnits(IRenderTarget* rt) {
  IRenderObj* old = nullptr;
  IFont* font = GetStyle().GetFontForState(0);
  if (font) rt->SelectObject(font, &old);
  // One digit's width stands for all of them, so segments have fixed places that OnPaint and
  // SegmentAt can both work out from digitW_ and sepW_.
  SIZE five{0, 0}, dash{0, 0};
  rt->MeasureText(L"5", 1, &five);
  rt->MeasureText(L"-", 1, &dash);
  if (font) rt->SelectObject(old, nullptr);
  digitW_ = five.cx, textH_ = five.cy, sepW_ = dash.cx;
  measured_ = true;
}

// A click can arrive before the first paint, so the units are then measured on a temporary render
// target. If none can be made, measured_ stays false and the next call tries again.
void SDateTimePicker::EnsureUnits() {
  if (measured_) return;
  SApplication* app = SApplication::getSingletonPtr();
  IRenderTarget* rt = nullptr;
  if (!app || !app->GetRenderFactory() || !app->GetRenderFactory()->CreateRenderTarget(&rt, 0, 0)) return;
  MeasureUnits(rt);
  rt->Release();
}

void SDateTimePicker::UpdateScale(int scale) {
  SWindow::UpdateScale(scale);
  if (SSkinPoolMgr* pools = SSkinPoolMgr::getSingletonPtr()) {
    ISkinObj* skin =
        btnSkinName_.IsEmpty() ? pools->FindSystemSkin(kSysDropBtn, scale) : pools->GetSkin(btnSkinName_, scale);
    // With no skin for the new scale the old one stays, so the button does not vanish.
    if (skin) btnSkin_ = skin;
  }
  // The font may differ at the new scale; the next paint or hit test measures again.
  measured_ = false;
}

RECT SDateTimePicker::DropButtonRect() const {
  const RECT text = TextRectangle();
  // The button is a square as high as the text area, at its right end: an area from 0 to 200 that
  // is 20 high puts it at 180 to 200.
  const int side = text.bottom - text.top;
  return RECT{text.right - side, text.top, text.right, text.bottom};
}

// Each segment also owns the separator after it. With digits 8 wide and separators 4, the year
// ends at 36, the month at 56 and the day at 76. These sums must match the layout in OnPaint.
// Without the time part, everything right of the month counts as the day.
int SDateTimePicker::SegmentAt(int x) {
  EnsureUnits();
  const int d = digitW_, s = sepW_;
  x -= TextRectangle().left;
  if (x < 4 * d + s) return kYear;
  if (x < 6 * d + 2 * s) return kMonth;
  if (x < 8 * d + 3 * s || !timeEnable_) return kDay;
  if (x < 10 * d + 4 * s) return kHour;
  if (x < 12 * d + 5 * s) return kMinute;
  return kSecond;
}

// --- painting ---------------------------------------------------------------

void SDateTimePicker::OnPaint(IRenderTarget* rt) {
  if (!measured_) MeasureUnits(rt);
  SwndStyle& style = GetStyle();
  const SPaintState saved = ApplyPaintState(this, rt, 0);
  // Read after the state's colour is set, so that each highlighted segment can return to it.
  const COLORREF normal = rt->GetTextColor();

  const RECT text = TextRectangle();
  const int top = text.top + (text.bottom - text.top - textH_) / 2 + 1;
  int x = text.left;
  const int d = digitW_, s = sepW_;
  // Indexed by the segment constants, so the order must follow theirs; slot 0 belongs to no
  // segment.
  const WORD fields[7] = {0, value_.wYear, value_.wMonth, value_.wDay, value_.wHour, value_.wMinute, value_.wSecond};
  auto segment = [&](int which, int digits) {
    RECT rc{x, top, x + digits * d, top + textH_};
    SStringW t;
    const int v = fields[which];
    // The segment being typed shows its digits without leading zeros: after a first 2 the year
    // reads 2, and only once settled does it have four digits again.
    if (which == sel_ && typed_ > 0) {
      if (which == kYear) t.Format(v <= 9 ? L"%d" : v <= 99 ? L"%02d" : v <= 999 ? L"%03d" : L"%04d", v);
      else t.Format(L"%d", v);
    } else {
      t.Format(which == kYear ? L"%04d" : L"%02d", v);
    }
    if (which == sel_) {
      rt->FillSolidRect(&rc, selBg_);
      rt->SetTextColor(selText_);
    }
    rt->DrawText(t.c_str(), t.GetLength(), &rc, kCentredLine);
    rt->SetTextColor(normal);
    x = rc.right;
  };
  auto separator = [&](LPCWSTR mark, UINT format) {
    RECT rc{x, top, x + s, top + textH_};
    rt->DrawText(mark, 1, &rc, format);
    x = rc.right;
  };
  // The cell is already placed vertically, so the style's own vertical alignment is taken out.
  const UINT styleFormat = (style.GetDrawTextFormat() & ~(DT_BOTTOM | DT_VCENTER)) | DT_SINGLELINE;
  segment(kYear, 4);
  separator(L"-", styleFormat);
  segment(kMonth, 2);
  separator(L"-", styleFormat);
  segment(kDay, 2);
  if (timeEnable_) {
    // The gap between date and time is one separator wide, as SegmentAt assumes.
    x += s;
    segment(kHour, 2);
    separator(L":", kCentredLine);
    segment(kMinute, 2);
    separator(L":", kCentredLine);
    segment(kSecond, 2);
  }

  const RECT button = DropButtonRect();
  // The hover frame reaches one pixel beyond the button, which is why SetButtonState invalidates a
  // rectangle enlarged by the same amount.
  if (btnState_ == 1 && GetNcSkin()) {
    RECT around = button;
    InflateRect(&around, 1, 1);
    GetNcSkin()->DrawByIndex(rt, &around, 1);
  }
  if (btnSkin_) {
    const SIZE size = btnSkin_->NaturalSize();
    // The skin keeps its natural size, is never stretched past the button and is centred in it: 12
    // wide in a button of 20 starts 4 in. A size of 0 fills the button.
    const int w = size.cx > 0 ? std::min<int>(size.cx, button.right - button.left) : button.right - button.left;
    const int h = size.cy > 0 ? std::min<int>(size.cy, button.bottom - button.top) : button.bottom - button.top;
    const int left = button.left + (button.right - button.left - w) / 2;
    const int t = button.top + (button.bottom - button.top - h) / 2;
    RECT at{left, t, left + w, t + h};
    btnSkin_->DrawByIndex(rt, &at, btnState_ == 2 ? 2 : btnState_ == 1 ? 1 : 0);
  }
  RestorePaintState(rt, saved);
}

// --- editing ------------------------------------------------------------------

SYSTEMTIME SDateTimePicker::Settled() const {
  // Works out what the value would be if typing ended now, without changing value_.
  SYSTEMTIME t = value_;
  if (typed_ == 0 && accum_ == 0) return t;
  // A year needs all four digits: typing 19 over 2024 gives 2024 back.
  if (sel_ == kYear && typed_ < 4) t.wYear = before_.wYear;
  t.wYear = static_cast<WORD>(std::clamp<int>(t.wYear, kMinYear, kMaxYear));
  // A month restored takes back the day its typing shortened.
  if (t.wMonth == 0) t.wMonth = before_.wMonth, t.wDay = before_.wDay;
  // Typing 3 and then 0 in February leaves a day of 0, because 30 is refused and the 0 starts a
  // new entry.
  if (t.wDay == 0) t.wDay = before_.wDay;
  // Typing a year leaves the day alone until here: 29 February with 2023 typed over the year
  // settles on the 28th.
  ClampDay(t);
  return t;
}

void SDateTimePicker::EndEditing() {
  // Both are tested because accum_ can be 0 in the middle of an entry, for instance after a typed
  // 0 hour.
  if (typed_ == 0 && accum_ == 0) return;
  value_ = Settled();
  accum_ = 0;
  typed_ = 0;
  Invalidate();
}

void SDateTimePicker::SelectSegment(int segment) {
  // Comes before the comparison, so clicking the segment already selected still completes its
  // entry.
  EndEditing();
  if (segment == sel_) return;
  sel_ = segment;
  Invalidate();
}

void SDateTimePicker::Step(bool up) {
  // The step must start from a settled value, not from half a year.
  EndEditing();
  const int delta = up ? 1 : -1;
  switch (sel_) {
    case kYear:
      // The calendar's years only: stepping stops at either end.
      value_.wYear = static_cast<WORD>(std::clamp<int>(value_.wYear + delta, kMinYear, kMaxYear));
      break;
    // Wrapping does not carry into the neighbouring segment: December stepped up is January of the
    // same year.
    case kMonth: value_.wMonth = static_cast<WORD>(Wrap(value_.wMonth + delta, 1, 12)); break;
    case kDay: {
      // At least 1, so that Wrap has a usable range even if the month's length comes back as 0.
      const int days = std::max(1, DaysOf(value_.wYear, value_.wMonth));
      value_.wDay = static_cast<WORD>(Wrap(value_.wDay + delta, 1, days));
      break;
    }
    case kHour: value_.wHour = static_cast<WORD>(Wrap(value_.wHour + delta, 0, 23)); break;
    case kMinute: value_.wMinute = static_cast<WORD>(Wrap(value_.wMinute + delta, 0, 59)); break;
    case kSecond: value_.wSecond = static_cast<WORD>(Wrap(value_.wSecond + delta, 0, 59)); break;
    default: return;
  }
  // A new month or year can be too short for the day: 31 March stepped down lands on the last day
  // of February.
  ClampDay(value_);
  accum_ = 0;
  typed_ = 0;
  Invalidate();
}

void SDateTimePicker::OnDigit(int digit) {
  if (sel_ < kYear || sel_ > kSecond) return;
  // Saved only at the first digit of an entry, so later digits cannot overwrite the value to fall
  // back on.
  if (typed_ == 0) before_ = value_;
  const int next = accum_ * 10 + digit;
  switch (sel_) {
    case kYear:
      // At most four digits: a fifth starts the year again.
      accum_ = static_cast<WORD>(typed_ >= 4 ? digit : next);
      // Together with the increment below, the fifth digit counts as the first of a new year.
      // before_ has already been passed over, so it still holds the value from before the whole
      // entry.
      if (typed_ >= 4) typed_ = 0;
      value_.wYear = accum_;
      break;
    case kMonth:
      // A leading zero is ignored here, as no month is 0.
      if (accum_ == 0 && digit == 0) return;
      // A digit that would pass 12 starts the month again: 1 then 2 gives 12, while 1 then 5 gives
      // 5. 2 then 0 leaves 0, which Settled replaces with the earlier month.
      accum_ = static_cast<WORD>(next > 12 ? digit : next);
      value_.wMonth = accum_;
      // Keeps the date valid while typing: with the 31st set, a typed 4 shows 30 April at once.
      if (value_.wMonth != 0) ClampDay(value_);
      break;
    case kDay:
      if (accum_ == 0 && digit == 0) return;
      // Validity depends on the month and year shown: 2 then 9 in February 2023 gives 9, but in
      // February 2024 it gives 29.
      accum_ =
          static_cast<WORD>(CalendarIsDateValid(value_.wYear, value_.wMonth, static_cast<WORD>(next)) ? next : digit);
      value_.wDay = accum_;
      break;
    case kHour:
      // The same restart as for months, but 0 is a real hour: 2 then 3 gives 23, 2 then 5 gives 5.
      accum_ = static_cast<WORD>(next > 23 ? digit : next);
      value_.wHour = accum_;
      break;
    default:
      accum_ = static_cast<WORD>(next > 59 ? digit : next);
      (sel_ == kMinute ? value_.wMinute : value_.wSecond) = accum_;
      break;
  }
  ++typed_;
  Invalidate();
}

void SDateTimePicker::OnKey(UINT key) {
  switch (key) {
    case VK_LEFT:
      if (sel_ != kYear) SelectSegment(sel_ - 1);
      break;
    case VK_RIGHT:
      if (sel_ != kSecond) SelectSegment(sel_ + 1);
      break;
    case VK_UP: Step(true); break;
    case VK_DOWN: Step(false); break;
    default: break;
  }
}

// --- the drop-down --------------------------------------------------------------

void SDateTimePicker::SetButtonState(int state) {
  if (state == btnState_) return;
  btnState_ = state;
  RECT rc = DropButtonRect();
  InflateRect(&rc, 1, 1);
  InvalidateRect(rc);
}

void SDateTimePicker::OnButtonDown(POINT pt) {
  if (dropDown_) return;
  const RECT button = DropButtonRect();
  if (!PtInRect(&button, pt)) {
    SelectSegment(SegmentAt(pt.x));
    return;
  }
  // The entry is settled first because PrepareDropDown hands value_ to the calendar.
  EndEditing();
  if (sel_ != kNone) {
    sel_ = kNone;
    Invalidate();
  }
  OpenDropDown();
}

void SDateTimePicker::OpenDropDown() {
  ISwndContainer* container = GetContainer();
  HWND host = container ? container->GetHostHwnd() : nullptr;
  if (!host || !calendar_) return;
  RECT me = GetWindowRect();
  POINT tl{me.left, me.top}, br{me.right, me.bottom};
  // The window rectangle is in the host's client coordinates, while the pop-up is placed in screen
  // coordinates.
  ClientToScreen(host, &tl);
  ClientToScreen(host, &br);
  const int side = SLayoutSize(static_cast<float>(dropWidth_), SLayoutSize::dp).ToPixels(GetScale());
  RECT monitor{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (HMONITOR m = MonitorFromWindow(host, MONITOR_DEFAULTTONULL)) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(m, &info)) monitor = info.rcMonitor;
  }
  // Right-aligned below the field, or above it when the monitor ends too soon: with a side of 300,
  // a field at 876 to 900 and a monitor bottom of 1080, it spans 576 to 876.
  RECT rc{br.x - side, br.y, br.x, br.y + side};
  if (rc.bottom > monitor.bottom) rc = RECT{br.x - side, tl.y - side, br.x, tl.y};
  dropDown_ = new SDropDownWnd_ComboBox(this);
  // The scale has to be set before Create, which calls PrepareDropDown and lays out the calendar.
  dropDown_->BroadcastMessage(SWM_UPDATESCALE, GetScale());
  if (!dropDown_->Create(rc, nullptr, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) {
    SLOGW(SLOG_LEVEL_ERROR, "ORIEL::SDateTimePicker::OpenDropDown", L"the drop-down window could not be made");
    dropDown_->Release();
    dropDown_ = nullptr;
    return;
  }
  // The handle is copied because showing the window can already end the drop-down, and
  // ReleaseDropDown then clears dropDown_.
  HWND popup = dropDown_->GetHwnd();
  SetWindowPos(popup, nullptr, 0, 0, 0, 0, kShowWithoutActivation);
  // With the capture, clicks outside the pop-up reach it too and can close it.
  if (IsWindow(popup)) ::SetCapture(popup);
}

// Runs inside Create, once the window exists. The calendar must be attached and given its new
// container before the layout, and is shown and focused only after that.
void SDateTimePicker::PrepareDropDown(SDropDownWnd* dropDown) {
  calendar_->SetDate(value_.wYear, value_.wMonth, value_.wDay, 0, FALSE);
  dropDown->AttachChild(calendar_);
  calendar_->SetContainer(dropDown);
  RECT client{};
  ::GetClientRect(dropDown->GetHwnd(), &client);
  dropDown->RelayoutTo(&client);
  calendar_->SetVisible(TRUE);
  calendar_->SetFocus();
  SetButtonState(2);
}

void SDateTimePicker::ReleaseDropDown(SDropDownWnd* dropDown) {
  // Focus is given up while the calendar still sits in the pop-up; afterwards it returns, hidden,
  // to the picker's container.
  calendar_->ReleaseFocus();
  dropDown->DetachChild(calendar_);
  calendar_->SetVisible(FALSE);
  calendar_->SetContainer(GetContainer());
  // Only the pointer is cleared: the pop-up drops its own reference once its window is gone.
  dropDown_ = nullptr;
  SetButtonState(0);
}

void SDateTimePicker::CloseUp(int code) {
  // Destroying the window calls back into ReleaseDropDown.
  if (dropDown_) dropDown_->EndDropDown(code);
}

void SDateTimePicker::OnDestroy() {
  // The pop-up has to hand the calendar back before the picker itself is torn down.
  CloseUp(2);
  SWindow::OnDestroy();
}

BOOL SDateTimePicker::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    // A double click counts as another press, so quick clicks are not lost.
    case WM_LBUTTONDBLCLK:
      SWindow::HandleSwndMessage(WM_LBUTTONDOWN, wParam, lParam, result);
      OnButtonDown(PointOf(lParam));
      result = 0;
      return TRUE;
    case WM_MOUSEMOVE: {
      // While the calendar is open the button keeps its pressed look.
      if (dropDown_) return TRUE;
      SWindow::HandleSwndMessage(msg, wParam, lParam, result);
      const RECT button = DropButtonRect();
      const POINT pt = PointOf(lParam);
      SetButtonState(PtInRect(&button, pt) ? 1 : 0);
      return TRUE;
    }
    case WM_MOUSELEAVE:
      SWindow::HandleSwndMessage(msg, wParam, lParam, result);
      if (!dropDown_) SetButtonState(0);
      return TRUE;
    case WM_MOUSEWHEEL:
      Step(static_cast<SHORT>(HIWORD(wParam)) > 0);
      result = 1;
      return TRUE;
    case WM_KEYDOWN:
      if (wParam == VK_LEFT || wParam == VK_RIGHT || wParam == VK_UP || wParam == VK_DOWN) {
        OnKey(static_cast<UINT>(wParam));
        result = 0;
        return TRUE;
      }
      break;
    case WM_CHAR:
      if (wParam >= L'0' && wParam <= L'9') {
        OnDigit(static_cast<int>(wParam - L'0'));
        result = 0;
        return TRUE;
      }
      break;
    case WM_KILLFOCUS:
      SWindow::HandleSwndMessage(msg, wParam, lParam, result);
      // Leaving the field closes the calendar, completes a half-typed entry and removes the
      // highlight.
      CloseUp(2);
      EndEditing();
      if (sel_ != kNone) {
        sel_ = kNone;
        Invalidate();
      }
      return TRUE;
    default: break;
  }
  return SWindow::HandleSwndMessage(msg, wParam, lParam, result);
}

}  // namespace ORIEL
