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

void SCtrlAudio::StartFed(std::function<void(IProcessCapture*)> attach) {
  StopCapture();
  m_channels = kFedChannels;
  m_bufferFrames = 1;  // unknown until the first packet; the engine only needs it set
  m_sampleRate = 0;
  RebuildWave();
  m_state.store(kStateMonitoring);
  m_attach = std::move(attach);
  if (m_attach) m_attach(this);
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
  // Nobody sees the levels arrive: a stream of its own brings them in
  // half-second runs, which wakes the capture and the engine a fifth as
  // often and keeps every one of them. Back on screen, the next run brings
  // what waits at once. A fed control's capture is not its own to change.
  if (!IsFed()) m_monitor.Device().SetFragmentMs(onScreen ? capture_host::kFragmentMs : kAwayFragmentMs);
  if (!onScreen) {
    StopRepaints();
    return;
  }
  if (IsMonitoring()) StartRepaints();
  m_scrollTarget.reset();  // painted whole, with the newest picture
  Invalidate();
}

void SCtrlAudio::StopCapture() {
  if (m_attach) {
    m_attach(nullptr);
    m_attach = nullptr;
  }
  // A control fed by the recorder opened no stream of its own: closing one
  // would still wait a round on the device server's thread.
  if (m_monitor.IsStarted()) m_monitor.Stop();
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

void SCtrlAudio::TakeBackgroundFromStyle() {
  const COLORREF colour = GetStyle().GetBkgndColor();
  const Gdiplus::ARGB alpha = (colour >> 24) & 0xFF;
  if (colour == kRenderNoColor || alpha != 0xFF) {
    m_wave.SetBackground(0);
    return;
  }
  // COLORREF holds red lowest, ARGB blue lowest.
  m_wave.SetBackground((alpha << 24) | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF));
}

void SCtrlAudio::RebuildWave() {
  m_wave.StopThreads();
  TakeBackgroundFromStyle();
  const RECT rc = ClientRect();
  m_wave.ResizeBitmap(rc.right - rc.left, rc.bottom - rc.top, m_channels, m_bufferFrames);
  m_wave.StartThreads();
}

void SCtrlAudio::SetChannelBrush(int slot, Gdiplus::ARGB) { m_wave.SetChannelBrush(slot); }

void SCtrlAudio::SetHold(bool hold) {
  if (hold) m_state.fetch_or(kStateHold);
  else m_state.fetch_and(~kStateHold);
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

namespace {

// Columns [left, right) of `picture` into the same columns of `target`, a
// bitmap of its size.
bool CopyColumns(Gdiplus::Bitmap* picture, IBitmap* target, int left, int right) {
  const UINT width = picture->GetWidth(), height = picture->GetHeight();
  if (!target || target->Width() != width || target->Height() != height || left < 0 ||
      right > static_cast<int>(width) || left >= right)
    return false;
  void* pixels = target->LockPixelBits();
  if (!pixels) return false;
  Gdiplus::BitmapData data{};
  data.Width = static_cast<UINT>(right - left);
  data.Height = height;
  data.Stride = static_cast<INT>(width * 4);
  data.PixelFormat = Gdiplus::PixelFormat32bppPARGB;
  data.Scan0 = static_cast<BYTE*>(pixels) + static_cast<size_t>(left) * 4;
  Gdiplus::Rect part(left, 0, right - left, static_cast<INT>(height));
  const bool copied = picture->LockBits(&part, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                                        Gdiplus::PixelFormat32bppPARGB, &data) == Gdiplus::Ok;
  if (copied) picture->UnlockBits(&data);
  target->UnlockPixelBits(pixels);
  return copied;
}

}  // namespace

bool SCtrlAudio::RepaintIfNew() {
  if (!m_repainting.load()) return false;
  CAudioWaveRender::PictureStamp stamp;
  std::shared_ptr<Gdiplus::Bitmap> picture = m_wave.GetImage(&stamp);
  if (picture == m_shownPicture || picture == m_scrollTarget) return false;
  if (!ScrollTo(picture, stamp)) {
    m_scrollTarget.reset();
    Invalidate();
  }
  return true;
}

bool SCtrlAudio::ScrollTo(const std::shared_ptr<Gdiplus::Bitmap>& picture,
                          const CAudioWaveRender::PictureStamp& stamp) {
  // Only over a picture on screen that nothing waits to change, of the
  // same drawing of the history, with the pixels fully its own.
  if (!picture || !m_shownPicture || m_scrollTarget || !m_shownBitmap || stamp.layout == 0 ||
      stamp.layout != m_shownStamp.layout || stamp.columns <= m_shownStamp.columns ||
      (m_wave.GetBackground() >> 24) != 0xFF)
    return false;
  const RECT client = ClientRect();
  const LONG width = client.right - client.left;
  if (static_cast<LONG>(picture->GetWidth()) != width ||
      static_cast<LONG>(picture->GetHeight()) != client.bottom - client.top ||
      static_cast<LONG>(m_shownPicture->GetWidth()) != width)
    return false;
  const uint64_t shift = stamp.columns - m_shownStamp.columns;
  if (shift + 2 * kScrollEdgeColumns >= static_cast<uint64_t>(width)) return false;
  if (!ScrollClient(-static_cast<int>(shift))) return false;
  m_scrollTarget = picture;
  m_scrollStamp = stamp;
  ++m_scrolls;
  RECT fresh = client;
  fresh.left = client.right - static_cast<LONG>(shift) - kScrollEdgeColumns;
  InvalidateRect(fresh);
  return true;
}

void SCtrlAudio::PaintPicture(IRenderTarget* rt) {
  if (!rt) return;
  const RECT client = ClientRect();
  // The columns this paint shows, when not all: after a move of the
  // pixels, only the new ones.
  RECT box{};
  const bool clipped = SUCCEEDED(rt->GetClipBox(&box)) && IntersectRect(&box, &box, &client) &&
                       (box.left > client.left || box.right < client.right);
  CAudioWaveRender::PictureStamp stamp;
  std::shared_ptr<Gdiplus::Bitmap> picture;
  if (m_scrollTarget) {
    picture = std::move(m_scrollTarget);
    stamp = m_scrollStamp;
  } else if (clipped && m_shownPicture) {
    // A part painted again shows what the rest of the window shows.
    picture = m_shownPicture;
    stamp = m_shownStamp;
  } else {
    picture = m_wave.GetImage(&stamp);
  }
  if (!picture) return;
  // A picture of another size belongs to an older layout: a control that
  // is not monitoring does not rebuild it and shows only its background.
  if (static_cast<LONG>(picture->GetWidth()) != client.right - client.left ||
      static_cast<LONG>(picture->GetHeight()) != client.bottom - client.top)
    return;
  if (picture != m_shownPicture || !m_shownBitmap || !m_bitmapWhole) {
    if (clipped && m_shownBitmap &&
        CopyColumns(picture.get(), m_shownBitmap.get(), box.left - client.left, box.right - client.left)) {
      // The other columns still hold an earlier picture: a paint of them
      // copies the whole picture first.
      m_bitmapWhole = false;
    } else {
      // A new picture of the shown one's size goes into the same bitmap:
      // ten a second per control, each a new bitmap would cost an
      // allocation, a clearing and a second copy of every pixel.
      if (!CopyGdiBitmapInto(picture.get(), m_shownBitmap.get())) {
        SApplication* app = SApplication::getSingletonPtr();
        IBitmap* converted = app ? GdiBitmapToOrielBitmap(picture.get(), app->GetRenderFactory()) : nullptr;
        if (!converted) return;
        m_shownBitmap.Attach(converted);
        ++m_bitmapsMade;
      }
      m_bitmapWhole = true;
    }
    if (picture != m_shownPicture) ++m_converted;
    m_shownPicture = picture;
  }
  m_shownStamp = stamp;
  rt->DrawBitmap(&client, m_shownBitmap.get(), 0, 0, 255);
}

void RegisterAudioWaveClass() {
  if (SApplication* app = SApplication::getSingletonPtr()) app->RegisterClass<SCtrlAudio>();
}
