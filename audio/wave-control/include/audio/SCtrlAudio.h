// The live waveform of one capture device as a framework window. The
// control owns a capture of its own, or is fed the packets of a capture
// that runs anyway (the recorder's), feeds them to a waveform engine
// and repaints the engine's published picture each time there is a new one
// (the engine's notice comes to the window as a tick of its repaint timer),
// or, paced by its owner, when the owner's tick finds a new one. Given an
// opaque background colour (colorBkgnd), a new picture that is the shown
// one moved on by a few columns is shown by moving the window's pixels and
// painting only the new columns.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "audio/AudioRecoder.h"
#include "audio/AudioWaveRender.h"
#include "core/SWnd.h"

class SCtrlAudio : public ORIEL::SWindow, public IProcessCapture {
  SOBJ_CLASS(SCtrlAudio, ORIEL::SWindow, L"audioWave", ORIEL::kObjWindow)

 public:
  static LPCWSTR BaseClassName() { return L"window"; }
  static constexpr UINT kRepaintTimer = 100;
  // The capture's fragment while the control is off screen: half the
  // engine's packet queue, so a whole run always fits in it.
  static constexpr int kAwayFragmentMs = CAudioWaveRender::kPacketCapacity * 10 / 2;
  // Bits of the state word.
  enum : int { kStateMonitoring = 1, kStateHold = 2 };

  SCtrlAudio();
  ~SCtrlAudio() override;

  // Opens the monitor device (its name, id and loopback flag set first on
  // Monitor()), sizes the picture to the client area and starts repainting.
  void StartMonitor();
  // Like StartMonitor, but the levels come from a capture of the device
  // that runs anyway: `attach` is called with this control to have its
  // packets handed to OnCapture, and with null to end that (returning only
  // when no call is in progress). No stream of its own is opened, so the
  // device is not captured twice; the monitor's name, id and loopback flag
  // stay as the owner set them. The format comes with the packets.
  void StartFed(std::function<void(IProcessCapture*)> attach);
  bool IsFed() const { return static_cast<bool>(m_attach); }
  // Closes the device (or ends the feeding) and stops the engine and the
  // repaints; the last picture stays for any later repaint.
  void StopMonitor();
  int RestartMonitor();
  void RebuildWave();
  // Slot `slot` of the engine's brushes becomes the channel colour; the
  // colour argument is not used.
  void SetChannelBrush(int slot, Gdiplus::ARGB colour);
  // While held, packets are not passed on: the picture stands still.
  void SetHold(bool hold);
  // Whether its window can be seen. Off screen (minimised, hidden) the
  // levels still go into the history, but no picture is drawn and nothing
  // repaints; back on screen the current waveform is drawn and painted.
  void SetOnScreen(bool onScreen);
  bool IsOnScreen() const { return m_onScreen; }
  // Whether new pictures are painted as they come.
  bool IsRepainting() const { return m_repainting.load(); }
  // Paced by its owner: a new picture posts no notice of its own; the
  // owner calls RepaintIfNew on one tick for all its waveforms, so they
  // are painted together, once a tick, instead of each on its own wake-up.
  void SetPacedByOwner(bool paced) { m_paced.store(paced); }
  // Invalidates the control when it repaints and the engine has published
  // a picture it has not shown yet; true when it did.
  bool RepaintIfNew();

  int OnCapture(CAudioPacket& packet) override;
  BOOL HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void UpdateScale(int scale) override;

  CAudioRecoder& Monitor() { return m_monitor; }
  CAudioWaveRender& Wave() { return m_wave; }
  int GetState() const { return m_state.load(); }
  bool IsMonitoring() const { return (m_state.load() & kStateMonitoring) != 0; }
  bool IsHeld() const { return (m_state.load() & kStateHold) != 0; }
  // Pictures converted for painting: one per published picture shown.
  int GetConvertCount() const { return m_converted; }
  // Bitmaps made to paint pictures in: one per picture size.
  int GetBitmapsMade() const { return m_bitmapsMade; }
  // New pictures shown by moving the pixels shown and painting the new
  // columns only.
  int GetScrollCount() const { return m_scrolls; }
  // Columns painted left of the new ones: the edge from the newest level
  // before them to the first new one runs through the column before, and
  // the smoothing reaches a pixel further.
  static constexpr int kScrollEdgeColumns = 2;

 protected:
  void OnDestroy() override;

 private:
  // Closes the capture and the engine threads and zeroes the levels.
  void StopCapture();
  void PaintPicture(IRenderTarget* rt);
  // Shows `picture` by moving the shown one left and invalidating the new
  // columns, when it is the shown one moved on; false when it is not.
  bool ScrollTo(const std::shared_ptr<Gdiplus::Bitmap>& picture, const CAudioWaveRender::PictureStamp& stamp);
  // The style's background colour as the engine's, when it is opaque
  // (then moving the pixels shown is exact); else none.
  void TakeBackgroundFromStyle();
  void StartRepaints();
  void StopRepaints();
  // On an engine thread: asks the user-interface thread to paint.
  void OnPicturePublished();

  // A fed control's source format is known from its first packet on: the
  // ring starts out laid out for stereo and follows the packets' channels.
  static constexpr int kFedChannels = 2;

  std::function<void(IProcessCapture*)> m_attach;  // set while fed
  int m_sampleRate = 0;
  int m_channels = 0;
  int m_bufferFrames = 0;
  std::atomic<int> m_state{0};
  CAudioWaveRender m_wave;
  CAudioRecoder m_monitor;  // after the engine: destroyed first

  // The picture last converted, kept while the engine publishes no new
  // one, so a repaint of an unchanged picture only blits.
  std::shared_ptr<Gdiplus::Bitmap> m_shownPicture;
  CAudioWaveRender::PictureStamp m_shownStamp;
  ORIEL::SRefPtr<IBitmap> m_shownBitmap;
  bool m_bitmapWhole = false;  // holds all of m_shownPicture, not new columns only
  // The picture the pixels were moved for, painted in the new columns by
  // the next paint (not a newer one, whose columns would not fit).
  std::shared_ptr<Gdiplus::Bitmap> m_scrollTarget;
  CAudioWaveRender::PictureStamp m_scrollStamp;
  int m_scrolls = 0;
  int m_converted = 0;
  int m_bitmapsMade = 0;
  bool m_onScreen = true;
  std::atomic<bool> m_repainting{false};
  std::atomic<bool> m_paced{false};
  std::atomic<bool> m_noticePending{false};
  std::atomic<HWND> m_noticeHost{nullptr};
};

// Makes the control known to layouts as "audioWave".
void RegisterAudioWaveClass();
