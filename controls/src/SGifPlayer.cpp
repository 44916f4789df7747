/*
 * Plays an animated skin as the content of a window. The skin comes either from the shared pool
 * through the "skin" attribute or from a file through PlayFile, and both ways end in UseSkin,
 * which restarts at frame 0. Showing the window puts it on its container's timeline, provided the
 * skin has at least two frames, and hiding or destroying it takes it off. AdvanceFrame turns the
 * time passed on the clock into a frame index, which OnPaint draws.
 */
#include "controls/SGifPlayer.h"

#include <chrono>

#include "core/SApplication.h"
#include "res.mgr/SSkinPool.h"

namespace ORIEL {

namespace {
// One clock serves all players; as a function-local static it is built on first use, whatever the
// order of static initialization.
SGifPlayer::Clock& PlayerClock() {
  static SGifPlayer::Clock clock;
  return clock;
}
}  // namespace

SGifPlayer::SGifPlayer() = default;
SGifPlayer::~SGifPlayer() { LeaveTimeline(); }

void SGifPlayer::SetClock(Clock clock) { PlayerClock() = std::move(clock); }

int64_t SGifPlayer::Now() {
  // With no clock set, steady_clock is used, which does not jump when the system time is changed.
  if (const Clock& clock = PlayerClock()) return clock();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

HRESULT SGifPlayer::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (!AttrNameIs(name, L"skin")) return SWindow::ApplyAttribute(name, value, loading);
  SSkinPoolMgr* pools = SSkinPoolMgr::getSingletonPtr();
  ISkinObj* skin = pools ? pools->GetSkin(value, GetScale()) : nullptr;
  if (!skin) return E_FAIL;
  auto* ani = dynamic_cast<SSkinAni*>(skin);
  if (ani) {
    // The name is kept so that UpdateScale can fetch the same skin at another scale. A skin that
    // is no SSkinAni leaves the current one playing.
    skinName_ = value;
    ownSkin_ = nullptr;
    UseSkin(ani);
  }
  return FinishAttribute(name, value, loading, S_FALSE);
}

BOOL SGifPlayer::PlayFile(LPCWSTR path, BOOL apng) {
  ISkinObj* made = SApplication::getSingleton().NewSkinByClass(apng ? L"apng" : L"gif");
  auto* ani = dynamic_cast<SSkinAni*>(made);
  if (!ani || ani->LoadFromFile(path) <= 0) {
    if (made) made->Release();
    return FALSE;
  }
  ownSkin_.Attach(ani);
  // An empty name makes UpdateScale leave the skin loaded from a file alone.
  skinName_.Empty();
  UseSkin(ani);
  NotifyContentChange();
  if (IsVisible(TRUE)) JoinTimeline();
  return TRUE;
}

void SGifPlayer::UseSkin(SSkinAni* skin) {
  skin_ = skin;
  frame_ = 0;
  frameShownAt_ = Now();
  if (skin_->GetFrameCount() < 2) LeaveTimeline();
  Invalidate();
}

int SGifPlayer::FrameMs(int frame) const {
  const int delay = skin_ ? skin_->GetFrameDelay(frame) : 0;
  // Delays count in units of 10 ms: a delay of 7 gives 70 ms.
  return delay > 0 ? delay * 10 : kZeroDelayMs;
}

void SGifPlayer::AdvanceFrame() {
  if (!skin_ || skin_->GetFrameCount() < 2) return;
  const int count = skin_->GetFrameCount();
  const int64_t now = Now();
  // A long stall (a hidden host, a busy thread) skips whole rounds at once.
  int64_t round = 0;
  for (int i = 0; i < count; ++i) round += FrameMs(i);
  // With frames of 100, 200 and 100 ms a round is 400 ms; 1250 ms behind moves the start by 1200
  // and leaves 50. Whole rounds end on the same frame, so frame_ needs no change.
  if (now - frameShownAt_ > round) frameShownAt_ += (now - frameShownAt_) / round * round;
  const int before = frame_;
  while (now - frameShownAt_ >= FrameMs(frame_)) {
    // Moving by the frame's own delay, not to now, carries lateness over to the next frame, so the
    // animation does not drift.
    frameShownAt_ += FrameMs(frame_);
    frame_ = (frame_ + 1) % count;
  }
  if (frame_ != before) Invalidate();
}

void SGifPlayer::UpdateScale(int scale) {
  SWindow::UpdateScale(scale);
  if (skinName_.IsEmpty()) return;
  SSkinPoolMgr* pools = SSkinPoolMgr::getSingletonPtr();
  if (auto* ani = dynamic_cast<SSkinAni*>(pools ? pools->GetSkin(skinName_, scale) : nullptr)) {
    const bool wasOn = onTimeline_;
    UseSkin(ani);
    if (wasOn) JoinTimeline();
  }
}

void SGifPlayer::JoinTimeline() {
  if (onTimeline_ || !skin_ || skin_->GetFrameCount() < 2 || !GetContainer()) return;
  // Time spent off the timeline must not count, or the first advance would skip frames.
  frameShownAt_ = Now();
  onTimeline_ = GetContainer()->AddTimelineHandler(this) != FALSE;
}

void SGifPlayer::LeaveTimeline() {
  if (!onTimeline_) return;
  if (GetContainer()) GetContainer()->RemoveTimelineHandler(this);
  onTimeline_ = false;
}

void SGifPlayer::OnShowWindow(BOOL show, UINT status) {
  SWindow::OnShowWindow(show, status);
  if (IsVisible(TRUE)) JoinTimeline();
  else LeaveTimeline();
}

void SGifPlayer::OnDestroy() {
  LeaveTimeline();
  SWindow::OnDestroy();
}

void SGifPlayer::OnPaint(IRenderTarget* rt) {
  SWindow::OnPaint(rt);
  if (!skin_) return;
  const RECT rc = GetWindowRect();
  skin_->DrawByIndex(rt, &rc, frame_);
}

SIZE SGifPlayer::MeasureContent(const RECT*) { return skin_ ? skin_->NaturalSize() : SIZE{0, 0}; }

}  // namespace ORIEL
