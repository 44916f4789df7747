/*
 * Steps an integer with an up and a down button and shows it as text in another window, the buddy,
 * found by name below the parent. Changes made here go out through UpdateBuddy, which lets event
 * handlers alter the text before the buddy receives it. Typing in the buddy comes back through the
 * subscription made by ListenToBuddy and ends in OnBuddyNotify. action_ links mouse, timer and
 * painting: 0 is the upper half, 1 the lower and -1 outside, and it has to be current before Step
 * runs.
 */
#include "control/SSpinButtonCtrl.h"

#include <climits>
#include <cwchar>

#include "ControlSkins.h"
#include "core/SWindowMgr.h"
#include "res.mgr/SResProviderMgr.h"

namespace ORIEL {

SSpinButtonCtrl::SSpinButtonCtrl() {
  GetEventSet()->AddEvent(EventSpinValue2String::EventID, EventSpinValue2String::EventName());
}

HRESULT SSpinButtonCtrl::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (AttrNameIs(name, L"max")) {
    max_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"min")) {
    min_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"step")) {
    step_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"circle")) {
    circle_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"value")) {
    // wcstol stops at the first character that is not part of a number, so "12px" gives 12 and
    // plain text gives 0.
    value_ = static_cast<int>(wcstol(value.c_str(), nullptr, 10));
    // While loading, the text is left to OnCreate, which sends it with bInit set.
    if (!loading) UpdateBuddy(FALSE);
  } else if (AttrNameIs(name, L"buddy")) {
    buddy_ = SResProviderMgr::LookupNamedString(value);
  } else if (AttrNameIs(name, L"upskin")) {
    upName_ = value;
    upSkin_ = LookupControlSkin(value, GetScale());
  } else if (AttrNameIs(name, L"downSkin")) {
    downName_ = value;
    downSkin_ = LookupControlSkin(value, GetScale());
  } else {
    return SWindow::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, 0);
}

int SSpinButtonCtrl::OnCreate() {
  const int result = SWindow::OnCreate();
  FetchSkins(GetScale());
  UpdateBuddy(TRUE);
  ListenToBuddy();
  return result;
}

// The old skin stays when a lookup finds nothing.
void SSpinButtonCtrl::FetchSkins(int scale) {
  if (ISkinObj* s = LookupControlSkin(upName_, scale)) upSkin_ = s;
  if (ISkinObj* s = LookupControlSkin(downName_, scale)) downSkin_ = s;
}

void SSpinButtonCtrl::UpdateScale(int scale) {
  SWindow::UpdateScale(scale);
  FetchSkins(scale);
}

void SSpinButtonCtrl::Colorize(COLORREF color) {
  if (upSkin_) upSkin_->ApplyColorize(color);
  if (downSkin_) downSkin_->ApplyColorize(color);
  SWindow::Colorize(color);
}

SIZE SSpinButtonCtrl::MeasureContent(const RECT* limit) {
  SIZE size = SWindow::MeasureContent(limit);
  // The down skin alone sets the width, and the height fills the limit if there is one.
  if (!GetLayoutParam()->HasFixedSize(Horz)) size.cx = SkinWidth(downSkin_.get());
  if (!GetLayoutParam()->HasFixedSize(Vert) && limit) size.cy = limit->bottom - limit->top;
  return size;
}

// --- value and buddy ----------------------------------------------------

SWindow* SSpinButtonCtrl::GetBuddy() {
  SWindow* parent = GetParent();
  if (!parent || buddy_.IsEmpty()) return nullptr;
  // The buddy is searched for on each call, so no pointer is kept that could outlive it.
  return parent->FindDescendantByName(buddy_, -1);
}

void SSpinButtonCtrl::UpdateBuddy(BOOL init) {
  SWindow* buddy = GetBuddy();
  if (!buddy) return;
  // The buddy may not have existed when OnCreate ran, so each update tries the subscription again.
  ListenToBuddy();
  EventSpinValue2String e(this);
  e.bInit = init;
  e.nValue = value_;
  // This is the default text. A handler may replace strValue, and what it leaves there is shown.
  e.strValue.Format(L"%d", value_);
  RaiseEvent(&e);
  buddy->SetText(e.strValue);
}

void SSpinButtonCtrl::ListenToBuddy() {
  SWindow* buddy = GetBuddy();
  // Comparing handles stops repeated calls from subscribing twice to the same buddy.
  if (!buddy || buddy->GetHandle() == listenedBuddy_) return;
  // The buddy may outlive the spin: the subscriber finds the spin by its
  // handle each time instead of keeping a pointer.
  const SWND self = GetHandle();
  const bool subscribed = buddy->SubscribeEvent(kBuddyNotifyEvent, [self](EventArgs*) {
    SWindowMgr* windows = SWindowMgr::getSingletonPtr();
    SWindow* w = windows ? windows->LookupWindow(self) : nullptr;
    // The lookup may find no window; the cast then gives null and the notice is dropped.
    if (auto* spin = dynamic_cast<SSpinButtonCtrl*>(w)) spin->OnBuddyNotify();
    return false;
  });
  // The handle is recorded on success alone, so a failed subscription is tried again at the next
  // update.
  if (subscribed) listenedBuddy_ = buddy->GetHandle();
}

// Takes an optional sign followed by digits to the end of the text; spaces or other characters
// refuse it. On failure out is left untouched.
bool SSpinButtonCtrl::ParseStrictInt(const SStringW& text, int& out) {
  const wchar_t* s = text.c_str();
  bool negative = false;
  if (*s == L'+' || *s == L'-') negative = *s++ == L'-';
  // Refuses an empty text and a sign with nothing after it.
  if (*s == 0) return false;
  long long v = 0;
  for (; *s; ++s) {
    if (*s < L'0' || *s > L'9') return false;
    v = v * 10 + (*s - L'0');
    // One above INT_MAX is let through because it is the magnitude of INT_MIN. Testing after each
    // digit also keeps v from overflowing on long input.
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  v = negative ? -v : v;
  // 2147483648 passes the loop and is refused here, while -2147483648 is accepted.
  if (v > INT_MAX || v < INT_MIN) return false;
  out = static_cast<int>(v);
  return true;
}

void SSpinButtonCtrl::OnBuddyNotify() {
  SWindow* buddy = GetBuddy();
  if (!buddy) return;
  // Only a whole number inside the range is taken; anything else a user
  // is still typing leaves the value as it was.
  int typed = 0;
  // With a range of 10 to 99, typing 42 first gives 4, which is ignored, and then 42, which is
  // taken. The text is not written back, so typing is not disturbed.
  if (!ParseStrictInt(buddy->GetText(), typed) || typed < min_ || typed > max_) return;
  value_ = typed;
  EventSpinValue2String e(this);
  e.nValue = value_;
  e.strValue.Format(L"%d", value_);
  RaiseEvent(&e);
}

void SSpinButtonCtrl::SetRange(int minimum, int maximum) {
  min_ = minimum;
  max_ = maximum;
  // The upper limit is applied first, so if the limits are crossed, the minimum wins.
  if (value_ > max_) value_ = max_;
  if (value_ < min_) value_ = min_;
  UpdateBuddy(FALSE);
}

void SSpinButtonCtrl::SetValue(int value) {
  value_ = value;
  UpdateBuddy(FALSE);
}

void SSpinButtonCtrl::Step() {
  // The sum is made in 64 bits so that a step near the limits of int cannot wrap.
  const long long next = action_ == 1 ? static_cast<long long>(value_) - step_ : static_cast<long long>(value_) + step_;
  // With range 0 to 100 and step 5, going up from 98 gives 103, which becomes 100, or 0 with
  // circle_. Going down from 3 gives -2, which becomes 0, or 100 with circle_.
  if (next < min_) value_ = action_ == 1 && circle_ ? max_ : min_;
  else if (next > max_) value_ = circle_ ? min_ : max_;
  else value_ = static_cast<int>(next);
  UpdateBuddy(FALSE);
}

// --- mouse and painting -------------------------------------------------

void SSpinButtonCtrl::UpdateAction(POINT pt) {
  const RECT rc = ClientRect();
  if (!PtInRect(&rc, pt)) {
    action_ = -1;
    return;
  }
  // The split is the one OnPaint draws: in a client 21 high from 0, y = 10 already belongs to the
  // lower button.
  action_ = pt.y >= (rc.bottom - rc.top) / 2 + rc.top ? 1 : 0;
}

BOOL SSpinButtonCtrl::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_MOUSEMOVE: {
      const int before = action_;
      UpdateAction(PointOf(lParam));
      if (before != action_) Invalidate();
      result = 0;
      return TRUE;
    }
    // The second press of a quick pair arrives as a double click; treating it as a press keeps
    // fast clicking from losing steps.
    case WM_LBUTTONDBLCLK:
      OnLButtonDown(static_cast<UINT>(wParam), PointOf(lParam));
      result = 0;
      return TRUE;
    case WM_TIMER:
      // The timer keeps running while the pointer is outside; stepping pauses and resumes when it
      // comes back.
      if (wParam == kTimerRepeat && action_ != -1) Step();
      result = 0;
      return TRUE;
    default: return SWindow::HandleSwndMessage(msg, wParam, lParam, result);
  }
}

void SSpinButtonCtrl::OnLButtonDown(UINT keys, POINT pt) {
  SWindow::OnLButtonDown(keys, pt);
  // Step takes its direction from action_, so the press point has to be evaluated first.
  UpdateAction(pt);
  Step();
  Invalidate();
  // The first step has already been made; the timer adds the repeats until OnLButtonUp stops it.
  SetTimer(kTimerRepeat, kRepeatMs);
}

void SSpinButtonCtrl::OnLButtonUp(UINT keys, POINT pt) {
  SWindow::OnLButtonUp(keys, pt);
  KillTimer(kTimerRepeat);
  Invalidate();
}

void SSpinButtonCtrl::OnPaint(IRenderTarget* rt) {
  const RECT client = ClientRect();
  const int middle = (client.bottom - client.top) / 2 + client.top;
  RECT up = client, down = client;
  up.bottom = middle;
  down.top = middle;
  const int s = StateIndex();
  // State 2 is shown on the half under the pointer alone; the other half falls back to 1. With the
  // pointer outside, both go back to 0.
  const int other = s == 2 ? 1 : s;
  int upState = s, downState = s;
  if (action_ == -1) upState = downState = s == 2 ? 0 : s;
  else if (action_ == 0) downState = other;
  else upState = other;
  auto draw = [rt](ISkinObj* skin, const RECT& rc, int state) {
    // A state the skin does not have falls back to its first picture.
    if (skin) skin->DrawByIndex(rt, &rc, state < skin->StateCount() ? state : 0);
  };
  draw(upSkin_.get(), up, upState);
  draw(downSkin_.get(), down, downState);
}

}  // namespace ORIEL
