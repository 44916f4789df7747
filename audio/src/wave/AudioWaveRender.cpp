#include "audio/AudioWaveRender.h"

#include "AudioLog.h"
#include "WakeSignal.h"
#include "capture-host/DeliveryBatch.h"

#include <cairo.h>
#include <pthread.h>

#include <algorithm>
#include <cstring>

namespace {

// Brush slots: one orange whose alpha falls by 0x20 a slot to 0x1F, then
// 0x0F for the last four.
Gdiplus::ARGB InitialBrushColour(int slot) {
  const Gdiplus::ARGB alpha = slot < 8 ? 0xFF - 0x20 * slot : 0x0F;
  return (alpha << 24) | 0x00FF9623;
}

// Pending redraw requests: each asks for the same picture, so a handful is
// plenty.
constexpr int kImageCommandCapacity = 8;

}  // namespace

CAudioWaveRender::CAudioWaveRender()
    : m_dataWake(std::make_unique<CWakeSignal>()), m_imageWake(std::make_unique<CWakeSignal>()) {
  for (int i = 0; i < kBrushCount; ++i)
    m_brushes[i] = std::make_unique<Gdiplus::SolidBrush>(Gdiplus::Color(InitialBrushColour(i)));
  m_fillColour = InitialBrushColour(0);
  m_imageCommands.SetCapacity(kImageCommandCapacity);
}

CAudioWaveRender::~CAudioWaveRender() { StopThreads(); }

void CAudioWaveRender::PushCapture(const CAudioPacket& packet) {
  auto copy = std::make_unique<CAudioPacket>(packet);
  bool batchReady = false;
  {
    std::lock_guard<std::mutex> lock(m_packetMutex);
    if (m_packets.size() >= static_cast<size_t>(kPacketCapacity)) m_packets.clear();
    m_packets.push_back(std::move(copy));
    batchReady = m_packets.size() > static_cast<size_t>(kBatchSize);
  }
  if (!batchReady) return;
  // Nobody sees the picture: the levels go into the history on the
  // capturing thread, awake anyway, and no thread of the engine wakes.
  if (!m_drawing.load()) {
    ReducePending();
    return;
  }
  // The data thread takes nothing until a batch waits, and a capture hands
  // on a fragment's blocks in one run: it is woken once, after the run,
  // rather than for every block (each wake-up of a thread costs far more
  // than reducing the blocks).
  capture_host::AfterDelivery(&CAudioWaveRender::WakeData, m_dataWake.get());
}

void CAudioWaveRender::WakeData(void* wake) { static_cast<CWakeSignal*>(wake)->Signal(); }

void CAudioWaveRender::ResizeBitmap(int width, int height, int channels, int bufferFrames) {
  m_channels.store(channels);
  m_bufferFrames.store(bufferFrames);
  {
    std::lock_guard<std::mutex> lock(m_bitmapMutex);
    m_graphics.reset();
    m_working.reset();
    if (width > 0 && height > 0) {
      m_working = std::make_shared<Gdiplus::Bitmap>(width, height, Gdiplus::PixelFormat32bppARGB);
      if (m_working->GetLastStatus() != Gdiplus::Ok) {
        AudioLog("waveform: no %dx%d bitmap could be made", width, height);
        m_working.reset();
      } else {
        m_graphics = std::make_shared<Gdiplus::Graphics>(m_working.get());
      }
    }
  }
  {
    // Until the first redraw the picture is an empty one of the new size.
    std::shared_ptr<Gdiplus::Bitmap> blank;
    if (width > 0 && height > 0)
      blank = std::make_shared<Gdiplus::Bitmap>(width, height, Gdiplus::PixelFormat32bppARGB);
    std::lock_guard<std::mutex> lock(m_imageMutex);
    m_published = std::move(blank);
    m_publishedStamp = PictureStamp{};
  }
  {
    std::lock_guard<std::mutex> lock(m_ringMutex);
    m_ring.Relayout(m_ringChannels, std::max(channels, 0), std::max(width, 0));
    m_ringChannels = std::max(channels, 0);
    NewLayoutLocked();
  }
  if (channels == 0 || bufferFrames == 0 || width == 0 || height == 0) return;
  RedrawAndPublish(true);
}

void CAudioWaveRender::StartThreads() {
  m_stop.store(false);
  if (!m_dataThread) m_dataThread = std::make_unique<std::thread>(&CAudioWaveRender::DataLoop, this);
  if (!m_imageThread) m_imageThread = std::make_unique<std::thread>(&CAudioWaveRender::ImageLoop, this);
}

void CAudioWaveRender::StopThreads() {
  m_stop.store(true);
  // Both woken before either is waited for: they end side by side, and a
  // busy machine makes the caller wait for one thread's turn, not two.
  if (m_dataThread) m_dataWake->Signal();
  if (m_imageThread) m_imageWake->Signal();
  if (m_dataThread) {
    m_dataThread->join();
    m_dataThread.reset();
  }
  if (m_imageThread) {
    m_imageThread->join();
    m_imageThread.reset();
  }
}

std::shared_ptr<Gdiplus::Bitmap> CAudioWaveRender::GetImage(PictureStamp* stamp) {
  std::lock_guard<std::mutex> lock(m_imageMutex);
  if (stamp) *stamp = m_publishedStamp;
  return m_published;
}

void CAudioWaveRender::RedrawImage(int offset) {
  std::lock_guard<std::mutex> lock(m_bitmapMutex);
  RedrawLocked(offset);
}

void CAudioWaveRender::RedrawLocked(int offset) {
  if (!m_graphics || !m_working) return;
  DrawLevels(*m_graphics, offset, static_cast<int>(m_working->GetWidth()), static_cast<int>(m_working->GetHeight()));
}

CAudioWaveRender::History CAudioWaveRender::ReadHistory() {
  History history;
  std::lock_guard<std::mutex> lock(m_ringMutex);
  history.channels = m_ringChannels;
  history.count = m_ring.Capacity();
  history.entries = m_ring.Linearize();
  history.stamp = PictureStamp{m_layout, m_columns};
  return history;
}

CAudioWaveRender::PictureStamp CAudioWaveRender::DrawLevels(Gdiplus::Graphics& graphics, int offset, int width,
                                                            int height) {
  History history = ReadHistory();
  DrawHistory(graphics, history, m_background.load(), offset, width, height);
  return history.stamp;
}

void CAudioWaveRender::DrawHistory(Gdiplus::Graphics& graphics, const History& history, Gdiplus::ARGB background,
                                   int offset, int width, int height) {
  graphics.Clear(Gdiplus::Color(background));
  if (history.count == 0 || history.channels == 0) return;
  DrawEnvelope(graphics, m_brushes[0].get(), history.entries.get(), history.count, history.channels, offset, width,
               height);
}

CAudioWaveRender::PictureStamp CAudioWaveRender::DrawWholePicture(Gdiplus::Bitmap& target) {
  std::lock_guard<std::mutex> lock(m_bitmapMutex);
  Gdiplus::Graphics graphics(&target);
  return DrawLevels(graphics, 0, static_cast<int>(target.GetWidth()), static_cast<int>(target.GetHeight()));
}

bool CAudioWaveRender::ClearedPixel(Gdiplus::ARGB background, uint32_t* pixel) {
  if (m_clearedKnown && m_clearedFor == background) {
    *pixel = m_clearedPixel;
    return true;
  }
  // Cleared by the drawing layer itself: its conversion to a premultiplied
  // pixel is the one a whole redraw's clearing makes.
  if (!m_clearedSample) m_clearedSample = std::make_unique<Gdiplus::Bitmap>(1, 1, Gdiplus::PixelFormat32bppARGB);
  cairo_surface_t* surface = GdipImageSurface(m_clearedSample->native());
  if (!surface || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) return false;
  if (Gdiplus::Graphics(m_clearedSample.get()).Clear(Gdiplus::Color(background)) != Gdiplus::Ok) return false;
  cairo_surface_flush(surface);
  std::memcpy(&m_clearedPixel, cairo_image_surface_get_data(surface), sizeof m_clearedPixel);
  m_clearedFor = background;
  m_clearedKnown = true;
  *pixel = m_clearedPixel;
  return true;
}

bool CAudioWaveRender::MoveLastPicture(Gdiplus::Bitmap& picture, Gdiplus::Bitmap& last, const PictureStamp& lastStamp,
                                       const History& history, Gdiplus::ARGB background, int width, int height) {
  // Only a drawing of this same history, on the same background with the
  // same fill, of this size, with one ring column to a pixel column: then
  // each pixel column x is a fill of its own between the levels of columns
  // x and x + 1 (the newest one's carried on to the right edge), and
  // moving the history left by k columns moves every pixel column left by
  // k but the last one, whose right levels are now a new column's.
  if (lastStamp.layout == 0 || lastStamp.layout != history.stamp.layout || history.stamp.columns < lastStamp.columns ||
      history.channels <= 0 || history.count != width * history.channels ||
      static_cast<int>(last.GetWidth()) != width || static_cast<int>(last.GetHeight()) != height ||
      m_publishedBackground != background || m_publishedFill != m_fillColour)
    return false;
  const uint64_t behind = history.stamp.columns - lastStamp.columns;
  // Pixel columns kept: all but the old picture's last and the moved-out
  // ones. None kept is a whole redraw.
  if (behind + 1 >= static_cast<uint64_t>(width)) return false;
  const int shift = static_cast<int>(behind), kept = width - 1 - shift;
  uint32_t cleared = 0;
  if (!ClearedPixel(background, &cleared)) return false;
  cairo_surface_t* to = GdipImageSurface(picture.native());
  cairo_surface_t* from = GdipImageSurface(last.native());
  if (!to || !from || cairo_image_surface_get_format(to) != CAIRO_FORMAT_ARGB32 ||
      cairo_image_surface_get_format(from) != CAIRO_FORMAT_ARGB32)
    return false;
  // The last picture is only read: a painter may be copying it meanwhile.
  // Its drawing was finished and flushed before it was published.
  const unsigned char* source = cairo_image_surface_get_data(from);
  const int sourceStride = cairo_image_surface_get_stride(from);
  cairo_surface_flush(to);
  unsigned char* target = cairo_image_surface_get_data(to);
  const int targetStride = cairo_image_surface_get_stride(to);
  if (!source || !target) return false;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(target + static_cast<size_t>(y) * targetStride);
    std::memcpy(row, source + static_cast<size_t>(y) * sourceStride + static_cast<size_t>(shift) * 4,
                static_cast<size_t>(kept) * 4);
    std::fill(row + kept, row + width, cleared);
  }
  cairo_surface_mark_dirty(to);
  Gdiplus::Graphics graphics(&picture);
  // The columns from `kept` on, drawn at their own places.
  DrawEnvelope(graphics, m_brushes[0].get(), history.entries.get() + static_cast<size_t>(kept) * history.channels,
               (width - kept) * history.channels, history.channels, -kept, width, height);
  return true;
}

std::shared_ptr<Gdiplus::Bitmap> CAudioWaveRender::TakeFreePicture(int width, int height) {
  for (const std::shared_ptr<Gdiplus::Bitmap>& picture : m_pictures) {
    // Held by the list alone: neither published nor kept by a painter, and
    // none can take it any more (only the published picture is handed out).
    if (picture.use_count() != 1 || static_cast<int>(picture->GetWidth()) != width ||
        static_cast<int>(picture->GetHeight()) != height)
      continue;
    // The last holder's reads of its pixels come before this thread's
    // drawing over them.
    std::atomic_thread_fence(std::memory_order_acquire);
    return picture;
  }
  auto fresh = std::make_shared<Gdiplus::Bitmap>(width, height, Gdiplus::PixelFormat32bppARGB);
  if (fresh->GetLastStatus() != Gdiplus::Ok) return nullptr;
  m_picturesMade.fetch_add(1);
  std::erase_if(m_pictures, [&](const std::shared_ptr<Gdiplus::Bitmap>& picture) {
    return static_cast<int>(picture->GetWidth()) != width || static_cast<int>(picture->GetHeight()) != height;
  });
  if (m_pictures.size() < static_cast<size_t>(kPictureCount)) m_pictures.push_back(fresh);
  return fresh;
}

bool CAudioWaveRender::RedrawAndPublish(bool whole) {
  {
    // Published before the bitmap is let go: of two threads drawing, the
    // later picture is always the one that stays.
    std::lock_guard<std::mutex> lock(m_bitmapMutex);
    if (!m_working) return false;
    const int width = static_cast<int>(m_working->GetWidth()), height = static_cast<int>(m_working->GetHeight());
    // Drawn straight into a picture nobody holds (an earlier one, once its
    // painter has let it go): no bitmap made and cleared, nor a copy of
    // every pixel, ten times a second.
    std::shared_ptr<Gdiplus::Bitmap> picture = TakeFreePicture(width, height);
    if (!picture) {
      AudioLog("waveform: no %dx%d picture could be made", width, height);
      return false;
    }
    const History history = ReadHistory();
    const Gdiplus::ARGB background = m_background.load();
    // Between two pictures the history moves by a column or a few: the
    // last picture's pixels are moved along and only the new columns
    // drawn, rather than the whole envelope again ten times a second. Only
    // this thread (under m_bitmapMutex) publishes, so the published picture
    // and what it was drawn with stay as read here.
    std::shared_ptr<Gdiplus::Bitmap> last;
    PictureStamp lastStamp;
    {
      std::lock_guard<std::mutex> published(m_imageMutex);
      last = m_published;
      lastStamp = m_publishedStamp;
    }
    if (!whole && last && MoveLastPicture(*picture, *last, lastStamp, history, background, width, height)) {
      m_picturesMoved.fetch_add(1);
    } else {
      Gdiplus::Graphics graphics(picture.get());
      DrawHistory(graphics, history, background, 0, width, height);
    }
    last.reset();
    std::lock_guard<std::mutex> published(m_imageMutex);
    m_published = std::move(picture);
    m_publishedStamp = history.stamp;
    m_publishedBackground = background;
    m_publishedFill = m_fillColour;
  }
  if (m_publishedNotice) m_publishedNotice();
  return true;
}

void CAudioWaveRender::ClearLevels() {
  std::lock_guard<std::mutex> lock(m_ringMutex);
  m_ring.Clear();
  NewLayoutLocked();
}

void CAudioWaveRender::SetChannelBrush(int slot) {
  if (slot < 0 || slot >= kBrushCount) {
    AudioLog("waveform: no brush slot %d (0 to %d)", slot, kBrushCount - 1);
    return;
  }
  auto brush = std::make_unique<Gdiplus::SolidBrush>(Gdiplus::Color(kChannelColour));
  std::lock_guard<std::mutex> lock(m_bitmapMutex);
  m_brushes[slot] = std::move(brush);
  if (slot == 0) m_fillColour = kChannelColour;
}

void CAudioWaveRender::SetDrawing(bool drawing) {
  if (m_drawing.exchange(drawing) == drawing || !drawing) return;
  // The history moved on while nothing was drawn: the picture catches up
  // now, not at the next column.
  RequestRedraw();
}

void CAudioWaveRender::RequestRedraw() {
  m_imageCommands.Push(std::make_shared<CCmdFlushImg>());
  m_imageWake->Signal();
}

void CAudioWaveRender::DataLoop() {
  pthread_setname_np(pthread_self(), "wave data");
  for (;;) {
    m_dataWake->Wait();
    if (m_stop.load()) return;
    ReduceAndPublish();
  }
}

bool CAudioWaveRender::ReduceAndPublish() {
  if (!ReducePending() || !m_drawing.load()) return false;
  // Drawn here, right after its columns: handing each picture to the image
  // thread cost a wake-up of one more thread ten times a second, about
  // as much processor time as drawing it. The image thread only catches
  // up when drawing resumes.
  return RedrawAndPublish(false);
}

bool CAudioWaveRender::ReducePending() {
  // The data thread and a capturing thread may both reduce: one at a time,
  // so the columns go into the ring in the order of their packets.
  std::lock_guard<std::mutex> reducing(m_reduceMutex);
  bool wrote = false;
  // A backlog (after a stall) drains now rather than one column per new
  // packet, so the picture catches up with the sound.
  while (!m_stop.load()) {
    std::deque<std::unique_ptr<CAudioPacket>> batch;
    {
      std::lock_guard<std::mutex> lock(m_packetMutex);
      if (m_packets.size() <= static_cast<size_t>(kBatchSize)) break;
      for (int i = 0; i < kBatchSize; ++i) {
        batch.push_back(std::move(m_packets.front()));
        m_packets.pop_front();
      }
    }
    std::vector<LevelEntry> levels = ReduceBatch(batch);
    if (levels.empty()) continue;
    WriteColumn(levels, batch.back()->channels);
    wrote = true;
  }
  return wrote;
}

std::vector<LevelEntry> CAudioWaveRender::ReduceBatch(const std::deque<std::unique_ptr<CAudioPacket>>& batch) {
  std::vector<LevelEntry> levels;
  for (const auto& packet : batch) {
    const int channels = packet->channels;
    if (channels <= 0) continue;
    if (levels.size() < static_cast<size_t>(channels)) levels.resize(channels);
    // Never read past the samples the packet really holds.
    const size_t frames = std::min(static_cast<size_t>(std::max(packet->frames, 0)),
                                   packet->samples.size() / static_cast<size_t>(channels));
    const int16_t* s = packet->samples.data();
    // A minimum that starts at 0 only moves for samples <= 0, a maximum
    // only for samples >= 1: plain min and max, without branches.
    for (int c = 0; c < channels; ++c) {
      int16_t low = 0, high = 0;
      for (size_t f = 0; f < frames; ++f) {
        const int16_t v = s[f * channels + c];
        low = std::min(low, v);
        high = std::max(high, v);
      }
      levels[c].min = std::min<int32_t>(levels[c].min, low);
      levels[c].max = std::max<int32_t>(levels[c].max, high);
    }
  }
  return levels;
}

void CAudioWaveRender::WriteColumn(const std::vector<LevelEntry>& levels, int channels) {
  // The column holds the last packet's channels: a batch that mixed
  // formats must not shift the columns after it.
  if (channels <= 0) return;
  std::vector<LevelEntry> column(levels.begin(), levels.begin() + std::min<size_t>(channels, levels.size()));
  column.resize(channels);
  std::lock_guard<std::mutex> lock(m_ringMutex);
  if (channels != m_ringChannels) {
    const int columns = m_ringChannels > 0 ? m_ring.Capacity() / m_ringChannels : 0;
    m_ring.Relayout(m_ringChannels, channels, columns);
    m_ringChannels = channels;
    NewLayoutLocked();
  }
  m_ring.Write(column.data(), channels);
  ++m_columns;
}

void CAudioWaveRender::ImageLoop() {
  pthread_setname_np(pthread_self(), "wave image");
  for (;;) {
    m_imageWake->Wait();
    if (m_stop.load()) return;
    // Every pending command asks for the same picture: one redraw serves all.
    if (m_imageCommands.TakeAll().empty() || !m_drawing.load()) continue;
    // Asked for when drawing resumes, after any length of history unseen:
    // drawn whole.
    RedrawAndPublish(true);
  }
}
