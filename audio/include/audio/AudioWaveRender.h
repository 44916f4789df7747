// The scrolling level picture of one source. Captured packets are reduced
// in batches to one column of peaks each, and the envelope of the history
// is drawn into a picture that is then published (data thread) and never
// drawn over while anyone holds it, so painting only ever copies a finished
// picture. A second thread draws the picture when drawing resumes after a
// pause.
#pragma once

#include "audio/AudioPacket.h"
#include "audio/CmdQueue.h"
#include "audio/LevelRing.h"
#include "gdiplus/gdiplus.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CWakeSignal;

class CAudioWaveRender {
 public:
  static constexpr int kPacketCapacity = 100;  // one second at 10 ms a packet
  static constexpr int kBatchSize = 5;         // packets per column
  static constexpr int kBrushCount = 12;
  static constexpr Gdiplus::ARGB kChannelColour = 0xFF22F2B4;
  // Pictures kept for drawing over again: the published one, the one a
  // painter still shows, and one to draw the next in.
  static constexpr int kPictureCount = 3;

  CAudioWaveRender();
  ~CAudioWaveRender();
  CAudioWaveRender(const CAudioWaveRender&) = delete;
  CAudioWaveRender& operator=(const CAudioWaveRender&) = delete;

  // Queues a copy; a full queue (a second behind) is dropped first. While
  // no picture is drawn, the waiting batches are reduced on the caller's
  // thread instead of waking the data thread.
  void PushCapture(const CAudioPacket& packet);
  // New bitmaps of width x height and a ring of one column per pixel for
  // `channels`; draws and publishes the picture when every size is set.
  void ResizeBitmap(int width, int height, int channels, int bufferFrames);
  void StartThreads();
  void StopThreads();
  // Which drawing of the history a picture is: pictures of one layout
  // (the same size, channels and history, layout > 0) differ by the
  // columns written between them, each later one the earlier moved left
  // by that many columns with the new ones drawn at the right. A picture
  // that is no drawing of the history (the blank one of a resize) has
  // layout 0.
  struct PictureStamp {
    uint64_t layout = 0;
    uint64_t columns = 0;
  };
  // The last published picture (empty before the first), and its stamp.
  std::shared_ptr<Gdiplus::Bitmap> GetImage(PictureStamp* stamp = nullptr);
  Gdiplus::ARGB GetBackground() const { return m_background.load(); }
  // Clears the working bitmap to the background and draws the envelope,
  // `offset` pixels to the left.
  void RedrawImage(int offset);
  void ClearLevels();
  // Brush `slot` becomes 0xFF22F2B4. Only slot 0 is drawn with.
  void SetChannelBrush(int slot);
  void SetBackground(Gdiplus::ARGB colour) { m_background.store(colour); }
  // Whether pictures are drawn. While nobody can see them (the window is
  // minimised or hidden) the levels still go into the history, but no
  // picture is drawn; drawing again redraws the history at once.
  void SetDrawing(bool drawing);
  bool IsDrawing() const { return m_drawing.load(); }
  // Pictures made to publish. A published picture is never drawn over
  // while anyone holds it; one nobody holds any more is drawn over for a
  // later one, so a painter that lets the old one go costs no new bitmaps.
  int GetPicturesMade() const { return m_picturesMade.load(); }
  // Called after each picture is published (on an engine thread, or on
  // the caller's thread for the picture of a resize), so its painter can
  // repaint when there is something new rather than look every few
  // milliseconds. Set while the threads are stopped.
  void SetPublishedNotice(std::function<void()> notice) { m_publishedNotice = std::move(notice); }

  // Pictures made from the last published one moved left by the new
  // columns, only those drawn (the others were drawn whole).
  int GetPicturesMoved() const { return m_picturesMoved.load(); }
  // Reduces the batches waiting and, when columns were written and
  // pictures are drawn, draws and publishes the next picture: what the
  // data thread does each time it is woken, for a caller that drives an
  // engine whose threads were never started. True when one was published.
  bool ReduceAndPublish();
  // The whole history as it stands drawn into `target` (cleared first),
  // the way a first picture is: every published picture equals, to the
  // pixel, this drawing of its stamp's history. Its stamp.
  PictureStamp DrawWholePicture(Gdiplus::Bitmap& target);

  // The envelope of `count` entries (oldest first, `channels` per column)
  // on `graphics` of width x height, filled with `brush`.
  static void DrawEnvelope(Gdiplus::Graphics& graphics, const Gdiplus::Brush* brush, const LevelEntry* entries,
                           int count, int channels, int offset, int width, int height);
  // Peaks of a batch, one entry per channel of the widest packet.
  static std::vector<LevelEntry> ReduceBatch(const std::deque<std::unique_ptr<CAudioPacket>>& batch);

 private:
  static void WakeData(void* wake);
  void DataLoop();
  void ImageLoop();
  // Takes batches of five while more than five packets wait; true when a
  // column was written.
  bool ReducePending();
  void WriteColumn(const std::vector<LevelEntry>& levels, int channels);
  void RedrawLocked(int offset);
  // The history as it stands: a copy of the ring, oldest column first.
  struct History {
    int channels = 0;
    int count = 0;  // entries, `channels` a column
    std::unique_ptr<LevelEntry[]> entries;
    PictureStamp stamp;
  };
  History ReadHistory();
  // The background and the envelope of the history on `graphics`; the
  // stamp of the history drawn. Called with m_bitmapMutex held.
  PictureStamp DrawLevels(Gdiplus::Graphics& graphics, int offset, int width, int height);
  void DrawHistory(Gdiplus::Graphics& graphics, const History& history, Gdiplus::ARGB background, int offset, int width,
                   int height);
  // `picture` made from `last` (the published picture, only read) moved
  // left by the columns written since, with the new columns cleared and
  // drawn; false, and `picture` untouched, when that would not be the
  // whole drawing to the pixel. Called with m_bitmapMutex held.
  bool MoveLastPicture(Gdiplus::Bitmap& picture, Gdiplus::Bitmap& last, const PictureStamp& lastStamp,
                       const History& history, Gdiplus::ARGB background, int width, int height);
  // The premultiplied pixel a clearing to `background` leaves. Called
  // with m_bitmapMutex held.
  bool ClearedPixel(Gdiplus::ARGB background, uint32_t* pixel);
  // A picture of width x height to draw the next one in: a kept one nobody
  // holds, or a new one. Called with m_bitmapMutex held.
  std::shared_ptr<Gdiplus::Bitmap> TakeFreePicture(int width, int height);
  // Draws and publishes the next picture: from the last published one
  // moved left when it allows, whole when `whole` or it does not. False
  // when no picture could be drawn.
  bool RedrawAndPublish(bool whole);
  void RequestRedraw();

  std::atomic<int> m_bufferFrames{0};
  std::atomic<int> m_channels{0};
  std::atomic<Gdiplus::ARGB> m_background{0};

  // Held while the bitmaps, the graphics or the brushes are replaced or
  // drawn with: a resize or a brush change while the threads run waits
  // for the redraw in progress instead of pulling the bitmap from under it.
  std::mutex m_bitmapMutex;
  std::shared_ptr<Gdiplus::Graphics> m_graphics;
  std::shared_ptr<Gdiplus::Bitmap> m_working;
  std::array<std::unique_ptr<Gdiplus::SolidBrush>, kBrushCount> m_brushes;
  // The colour of brush 0, the one drawn with.
  Gdiplus::ARGB m_fillColour = 0;
  std::vector<std::shared_ptr<Gdiplus::Bitmap>> m_pictures;
  std::atomic<int> m_picturesMade{0};
  std::atomic<int> m_picturesMoved{0};
  // A pixel cleared to m_clearedFor, kept as m_clearedPixel: what the new
  // columns of a moved picture are cleared to.
  std::unique_ptr<Gdiplus::Bitmap> m_clearedSample;
  Gdiplus::ARGB m_clearedFor = 0;
  uint32_t m_clearedPixel = 0;
  bool m_clearedKnown = false;

  std::mutex m_reduceMutex;  // held while packets are reduced to columns
  std::mutex m_packetMutex;
  std::deque<std::unique_ptr<CAudioPacket>> m_packets;

  std::unique_ptr<CWakeSignal> m_dataWake;
  std::unique_ptr<CWakeSignal> m_imageWake;
  std::unique_ptr<std::thread> m_imageThread;
  std::unique_ptr<std::thread> m_dataThread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_drawing{true};

  std::mutex m_imageMutex;
  std::shared_ptr<Gdiplus::Bitmap> m_published;
  PictureStamp m_publishedStamp;
  // What the published picture was drawn on and with: a picture moved
  // from it is only right while both stay. Written by the drawing thread
  // under m_bitmapMutex too, so it reads them under that one alone.
  Gdiplus::ARGB m_publishedBackground = 0;
  Gdiplus::ARGB m_publishedFill = 0;
  std::function<void()> m_publishedNotice;

  std::mutex m_ringMutex;
  CLevelRing m_ring;
  int m_ringChannels = 0;
  // Under m_ringMutex: the history's layout (a new one with each resize,
  // clearing or change of channels) and the columns written in it.
  uint64_t m_layout = 1;
  uint64_t m_columns = 0;
  void NewLayoutLocked() {
    ++m_layout;
    m_columns = 0;
  }

  CCmdQueue m_imageCommands;
};
