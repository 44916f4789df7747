#include "audio/SCtrlAudio.h"

#include "base/GdiplusHelpers.h"
#include "core/SApplication.h"
#include "core/SwndContainer.h"

using namespace ORIEL;

SCtrlAudio::SCtrlAudio() {
  m_monitor.SetWorkerName("wave capture");
  m_wave.SetPublishedNotice([this] { OnPicturePublished(); });
}

SCtrlAudio::~SCtrlAudio() { StopCapture(); }

void SCtrlAudio::OnDestroy() {
  StopMonitor();
  SWindow::OnDestroy();
}

void SCtrlAudio::StartMonitor() {
  m_monitor.SetOutput(this, 0);
  m_monitor.Start();
  int ms = 0;
  m_monitor.Device().GetFormat(m_bufferFrames, m_channels, ms, m_sampleRate);
  RebuildWave();
  m_state.store(kStateMonitoring);
  if (m_onScreen) StartRepaints();
}

void SCtrlAudio::StartRepaints() {
  if (m_repainting.load()) return;
  ORIEL::ISwndContainer* container = GetContainer();
  m_noticeHost.store(container ? container->GetHostHwnd() : nullptr);
  m_noticePending.store(false);  // one lost with an earlier host waits no more
  m_repainting.store(true);
}

void SCtrlAudio::StopRepaints() { m_repainting.store(false); }

void SCtrlAudio::OnPicturePublished() {
  // One notice waits at a time: a user-interface thread held up finds the
  // newest picture when it gets to it, not a queue of stale ones.
  if (!m_repainting.load() || m_paced.load() || m_noticePending.exchange(true)) return;
  // The tick of the control's repaint timer, posted when there is a new
  // picture instead of coming every few milliseconds: the host hands it
  // to this window, or drops it when the window is gone.
  const HWND host = m_noticeHost.load();
  if (!host || !PostMessageW(host, WM_TIMER, SwndTimerId(kRepaintTimer, GetHandle()), 0)) m_noticePending.store(false);
}

void SCtrlAudio::SetOnScreen(bool onScreen) {
  if (onScreen == m_onScreen) return;
  m_onScreen = onScreen;
  m_wave.SetDrawing(onScreen);
  // Nobody sees the levels arrive: they come in half-second runs, which
  // wakes the capture and the engine a fifth as often and keeps every one
  // of them. Back on screen, the next run brings what waits at once.
  m_monitor.Device().SetFragmentMs(onScreen ? capture_host::kFragmentMs : kAwayFragmentMs);
  if (!onScreen) {
    StopRepaints();
    return;
  }
  if (IsMonitoring()) StartRepaints();
  Invalidate();
}

void SCtrlAudio::StopCapture() {
  m_monitor.Stop();
  m_wave.StopThreads();
  m_wave.ClearLevels();
  m_state.store(0);
}

void SCtrlAudio::StopMonitor() {
  StopCapture();
  // An idle control has nothing new to show: repainting it a hundred times
  // a second would cost the host for nothing.
  StopRepaints();
}

int SCtrlAudio::RestartMonitor() {
  m_monitor.Stop();
  return m_monitor.Start();
}

void SCtrlAudio::RebuildWave() {
  m_wave.StopThreads();
  const RECT rc = ClientRect();
  m_wave.ResizeBitmap(rc.right - rc.left, rc.bottom - rc.top, m_channels, m_bufferFrames);
  m_wave.StartThreads();
}

void SCtrlAudio::SetChannelBrush(int slot, Gdiplus::ARGB) { m_wave.SetChannelBrush(slot); }

void SCtrlAudio::SetHold(bool hold) {
  if (hold)
    m_state.fetch_or(kStateHold);
  else
    m_state.fetch_and(~kStateHold);
}

int SCtrlAudio::OnCapture(CAudioPacket& packet) {
  const int state = m_state.load();
  if ((state & kStateMonitoring) && !(state & kStateHold)) m_wave.PushCapture(packet);
  return 0;
}

void SCtrlAudio::UpdateScale(int scale) {
  SWindow::UpdateScale(scale);
  RebuildWave();
}

BOOL SCtrlAudio::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case SWM_SIZE:
      SWindow::HandleSwndMessage(msg, wParam, lParam, result);
      if (IsMonitoring()) RebuildWave();
      result = 0;
      return TRUE;
    case SWM_PAINT: {
      auto* rt = reinterpret_cast<IRenderTarget*>(wParam);
      OnPaint(rt);
      PaintPicture(rt);
      result = 0;
      return TRUE;
    }
    case WM_TIMER:
      // Cleared before the picture is looked at: one published after this
      // posts a notice of its own.
      m_noticePending.store(false);
      RepaintIfNew();
      result = 0;
      return TRUE;
    default: return SWindow::HandleSwndMessage(msg, wParam, lParam, result);
  }
}

bool SCtrlAudio::RepaintIfNew() {
  if (!m_repainting.load() || m_wave.GetImage() == m_shownPicture) return false;
  Invalidate();
  return true;
}

void SCtrlAudio::PaintPicture(IRenderTarget* rt) {
  std::shared_ptr<Gdiplus::Bitmap> picture = m_wave.GetImage();
  if (!picture || !rt) return;
  const RECT client = ClientRect();
  // A picture of another size belongs to an older layout: a control that
  // is not monitoring does not rebuild it and shows only its background.
  if (static_cast<LONG>(picture->GetWidth()) != client.right - client.left ||
      static_cast<LONG>(picture->GetHeight()) != client.bottom - client.top)
    return;
  if (picture != m_shownPicture || !m_shownBitmap) {
    // A new picture of the shown one's size goes into the same bitmap: ten
    // a second per control, each a new bitmap would cost an allocation, a
    // clearing and a second copy of every pixel.
    if (!CopyGdiBitmapInto(picture.get(), m_shownBitmap.get())) {
      SApplication* app = SApplication::getSingletonPtr();
      IBitmap* converted = app ? GdiBitmapToOrielBitmap(picture.get(), app->GetRenderFactory()) : nullptr;
      if (!converted) return;
      m_shownBitmap.Attach(converted);
      ++m_bitmapsMade;
    }
    m_shownPicture = picture;
    ++m_converted;
  }
  rt->DrawBitmap(&client, m_shownBitmap.get(), 0, 0, 255);
}

void RegisterAudioWaveClass() {
  if (SApplication* app = SApplication::getSingletonPtr()) app->RegisterClass<SCtrlAudio>();
}
