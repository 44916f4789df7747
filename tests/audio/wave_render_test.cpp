// The level picture of made packets, read back pixel by pixel from a
// 100x40 picture: one column per batch of five packets, newest at the right.
#include "audio/AudioWaveRender.h"
#include "audio/LevelRing.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 100;
constexpr int kHeight = 40;
constexpr int kFrames = 480;  // 10 ms at 48 kHz
constexpr Gdiplus::ARGB kOrange = 0xFFFF9623;
constexpr Gdiplus::ARGB kGreen = 0xFF22F2B4;

// A square wave between `high` and `low` on channel 0; the other channels
// carry `others` (constant).
CAudioPacket Square(int channels, int high, int low, int others = 0) {
  std::vector<int16_t> samples(static_cast<size_t>(kFrames) * channels, static_cast<int16_t>(others));
  for (int f = 0; f < kFrames; ++f)
    samples[static_cast<size_t>(f) * channels] = static_cast<int16_t>(f % 2 ? low : high);
  return CAudioPacket(std::move(samples), 10, kFrames, channels, 48000, 1);
}
CAudioPacket Full(int channels = 2) { return Square(channels, 32767, -32768); }
CAudioPacket Half(int channels = 2) { return Square(channels, 16384, -16384); }
CAudioPacket Silent(int channels = 2) { return Square(channels, 0, 0); }

void Push(CAudioWaveRender& engine, const CAudioPacket& packet, int times) {
  for (int i = 0; i < times; ++i) engine.PushCapture(packet);
}

Gdiplus::ARGB Pixel(Gdiplus::Bitmap& picture, int x, int y) {
  Gdiplus::Color colour;
  picture.GetPixel(x, y, &colour);
  return colour.GetValue();
}

// Rows first..last (inclusive) of column x all `colour`.
bool Filled(Gdiplus::Bitmap& picture, int x, int first, int last, Gdiplus::ARGB colour = kOrange) {
  for (int y = first; y <= last; ++y)
    if (Pixel(picture, x, y) != colour) return false;
  return true;
}
bool Empty(Gdiplus::Bitmap& picture, int x, int first, int last) {
  for (int y = first; y <= last; ++y)
    if (Pixel(picture, x, y) >> 24 != 0) return false;
  return true;
}
bool Tall(Gdiplus::Bitmap& picture, int x, Gdiplus::ARGB colour = kOrange) {
  return Filled(picture, x, 0, kHeight - 1, colour);
}
// Silence: a one-pixel line just above the middle (row 20), nothing else.
bool Flat(Gdiplus::Bitmap& picture, int x) {
  return Filled(picture, x, 19, 19) && Empty(picture, x, 0, 18) && Empty(picture, x, 20, kHeight - 1);
}

std::string Describe(Gdiplus::Bitmap& picture, int firstColumn) {
  std::string out;
  const int width = static_cast<int>(picture.GetWidth()), height = static_cast<int>(picture.GetHeight());
  for (int x = firstColumn; x < width; ++x) {
    out += "column " + std::to_string(x) + ":";
    for (int y = 0; y < height; ++y) {
      const Gdiplus::ARGB p = Pixel(picture, x, y);
      out += p == kOrange ? '#' : p == kGreen ? 'g' : (p >> 24) ? '+' : '.';
    }
    out += "\n";
  }
  return out;
}

struct PictureCase {
  const char* name;
  std::function<void(CAudioWaveRender&)> feed;  // runs while the threads are stopped
  std::function<bool(Gdiplus::Bitmap&)> shows;
};

// Everything is pushed while stopped, so a case sees its packets in order.
// Column i's levels sit at x = i: pixel column i is fully covered only when
// the next column has the same height (or i is the newest), so a tall
// column between flat ones shows as slopes, and these cases check tall
// pixel columns inside runs of loud ones.
const PictureCase kCases[] = {
    {"full scale fills the newest column top to bottom beside older lines",
     [](CAudioWaveRender& e) { Push(e, Full(), 6); },
     [](Gdiplus::Bitmap& p) { return Tall(p, 99) && Flat(p, 97) && Flat(p, 50) && Flat(p, 1); }},
    {"silence after a loud batch is a line above the middle, the lower edge on it",
     [](CAudioWaveRender& e) {
       Push(e, Full(), 10);
       Push(e, Silent(), 6);
     },
     [](Gdiplus::Bitmap& p) { return Tall(p, 97) && Flat(p, 99); }},
    {"half scale reaches half the half-height", [](CAudioWaveRender& e) { Push(e, Half(), 6); },
     [](Gdiplus::Bitmap& p) {
       return Filled(p, 99, 11, 28) && Empty(p, 99, 0, 8) && Empty(p, 99, 31, kHeight - 1) && Flat(p, 97);
     }},
    {"two to one channel keeps the newest columns, channel 0 of each",
     [](CAudioWaveRender& e) {
       Push(e, Square(2, 32767, -32768, 0), 15);
       Push(e, Silent(1), 6);
     },
     [](Gdiplus::Bitmap& p) { return Flat(p, 94) && Tall(p, 96) && Tall(p, 97) && Flat(p, 99); }},
    {"the channel that is not drawn does not show",
     [](CAudioWaveRender& e) {
       Push(e, Full(), 5);
       Push(e, Square(2, 0, 0, 32767), 6);
     },
     [](Gdiplus::Bitmap& p) { return (Pixel(p, 98, 1) >> 24) != 0 && Flat(p, 99); }},
    {"150 packets while stopped leave the newest 50: nine columns",
     [](CAudioWaveRender& e) {
       Push(e, Half(), 100);
       Push(e, Full(), 50);
     },
     [](Gdiplus::Bitmap& p) {
       for (int x = 91; x < kWidth; ++x)
         if (!Tall(p, x)) return false;
       return Flat(p, 89);
     }},
    {"channel brush 0 turns the fill green",
     [](CAudioWaveRender& e) {
       e.SetChannelBrush(0);
       Push(e, Full(), 6);
     },
     [](Gdiplus::Bitmap& p) { return Tall(p, 99, kGreen) && Filled(p, 50, 19, 19, kGreen); }},
    {"channel brush 3 changes nothing drawn",
     [](CAudioWaveRender& e) {
       e.SetChannelBrush(3);
       Push(e, Full(), 6);
     },
     [](Gdiplus::Bitmap& p) { return Tall(p, 99) && Flat(p, 50); }},
};

class WavePicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(WavePicture, ShowsThePacketsFedBeforeTheThreadsStart) {
  const PictureCase& c = GetParam();
  CAudioWaveRender engine;
  engine.ResizeBitmap(kWidth, kHeight, 2, kFrames);
  c.feed(engine);
  engine.StartThreads();
  // The threads publish within milliseconds; a loaded machine gets seconds.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::shared_ptr<Gdiplus::Bitmap> picture;
  bool shown = false;
  while (!shown && std::chrono::steady_clock::now() < limit) {
    picture = engine.GetImage();
    ASSERT_TRUE(picture);
    shown = c.shows(*picture);
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  engine.StopThreads();
  // '#' orange, 'g' green, '+' another colour, '.' transparent.
  EXPECT_TRUE(shown) << c.name << "\n" << Describe(*picture, 85);
}

INSTANTIATE_TEST_SUITE_P(Cases, WavePicture, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                           // The case's own words: "half scale reaches ..." as HalfScaleReaches...
                           std::string name;
                           bool wordStart = true;
                           for (const char* c = info.param.name; *c; ++c) {
                             if (!std::isalnum(static_cast<unsigned char>(*c))) {
                               wordStart = true;
                               continue;
                             }
                             name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
                             wordStart = false;
                           }
                           return name;
                         });

TEST(WaveEngine, NewPictureIsTheBackgroundWithASilentLineAndSurvivesStop) {
  CAudioWaveRender engine;
  EXPECT_FALSE(engine.GetImage());
  engine.SetBackground(0xFF000000);
  engine.ResizeBitmap(kWidth, kHeight, 2, kFrames);
  auto picture = engine.GetImage();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->GetWidth(), static_cast<UINT>(kWidth));
  EXPECT_EQ(picture->GetHeight(), static_cast<UINT>(kHeight));
  EXPECT_EQ(Pixel(*picture, 10, 19), kOrange);
  EXPECT_EQ(Pixel(*picture, 10, 5), 0xFF000000u);
  engine.StartThreads();
  engine.StopThreads();
  EXPECT_EQ(engine.GetImage(), picture) << "stopping replaced the picture";
}

TEST(WaveEngine, ClearLevelsFlattensTheHistory) {
  CAudioWaveRender engine;
  engine.ResizeBitmap(kWidth, kHeight, 2, kFrames);
  Push(engine, Full(), 6);
  engine.StartThreads();
  ASSERT_TRUE([&] {
    for (int i = 0; i < 1000; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(10)))
      if (Tall(*engine.GetImage(), 99)) return true;
    return false;
  }());
  engine.StopThreads();
  engine.ClearLevels();
  engine.ResizeBitmap(kWidth, kHeight, 2, kFrames);  // redraws and publishes
  EXPECT_TRUE(Flat(*engine.GetImage(), 99));
}

TEST(WaveEngine, WhileNotDrawingLevelsAreKeptAndDrawnWhenDrawingResumes) {
  CAudioWaveRender engine;
  engine.ResizeBitmap(kWidth, kHeight, 2, kFrames);
  const auto blank = engine.GetImage();
  engine.SetDrawing(false);
  engine.StartThreads();
  Push(engine, Full(), 6);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(engine.GetImage() == blank) << "a picture was drawn while nobody could see it";
  engine.SetDrawing(true);
  // No new packet comes: the column reduced while not drawing shows.
  ASSERT_TRUE([&] {
    for (int i = 0; i < 1000; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(10)))
      if (Tall(*engine.GetImage(), 99)) return true;
    return false;
  }()) << Describe(*engine.GetImage(), 85);
  engine.StopThreads();
}

TEST(WaveEngine, ResizeWhileRunningWaitsForTheRedrawInsteadOfPullingTheBitmap) {
  CAudioWaveRender engine;
  engine.ResizeBitmap(kWidth, kHeight, 2, kFrames);
  engine.StartThreads();
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    while (!stop.load()) engine.PushCapture(Full());
  });
  for (int i = 0; i < 200; ++i) engine.ResizeBitmap(kWidth - i % 7, kHeight + i % 5, 2, kFrames);
  stop = true;
  feeder.join();
  engine.StopThreads();
  auto picture = engine.GetImage();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->GetWidth(), static_cast<UINT>(kWidth - 199 % 7));
}

// The newest published picture once it is another than `last` (null after
// ten seconds without one).
std::shared_ptr<Gdiplus::Bitmap> NextPicture(CAudioWaveRender& engine, const std::shared_ptr<Gdiplus::Bitmap>& last) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < limit) {
    auto picture = engine.GetImage();
    if (picture != last) return picture;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return nullptr;
}

// One column of `kind`: a batch is four of it after the silent packet left
// waiting by the one before, which leaves a silent one again.
void PushColumn(CAudioWaveRender& engine, const CAudioPacket& kind) {
  Push(engine, kind, 4);
  Push(engine, Silent(), 1);
}

bool SameColumn(Gdiplus::Bitmap& a, int xa, Gdiplus::Bitmap& b, int xb) {
  for (int y = 0; y < kHeight; ++y)
    if (Pixel(a, xa, y) != Pixel(b, xb, y)) return false;
  return true;
}

// Pictures are drawn over again only once nobody holds them: a painter
// that keeps the one it shows, as the control does, costs no new bitmaps;
// one that keeps them all gets a new one each time, its own untouched.
TEST(WaveEngine, APictureHeldIsNeverDrawnOverAndOnesLetGoAreDrawnInAgain) {
  CAudioWaveRender engine;
  engine.ResizeBitmap(kWidth, kHeight, 2, kFrames);
  const auto first = engine.GetImage();  // flat, held to the end
  ASSERT_TRUE(first && Flat(*first, 99));
  engine.StartThreads();
  Push(engine, Silent(), 1);
  std::shared_ptr<Gdiplus::Bitmap> shown = first;
  for (int i = 0; i < 12; ++i) {
    PushColumn(engine, i % 2 ? Silent() : Full());
    shown = NextPicture(engine, shown);  // the one before is let go
    ASSERT_TRUE(shown) << "column " << i << " was not published";
    EXPECT_TRUE(i % 2 ? Flat(*shown, 99) : Tall(*shown, 99)) << i << "\n" << Describe(*shown, 95);
  }
  EXPECT_LE(engine.GetPicturesMade(), CAudioWaveRender::kPictureCount);

  std::vector<std::shared_ptr<Gdiplus::Bitmap>> kept{shown};
  const int made = engine.GetPicturesMade();
  for (int i = 0; i < 6; ++i) {
    PushColumn(engine, Full());
    kept.push_back(NextPicture(engine, kept.back()));
    ASSERT_TRUE(kept.back()) << "column " << i << " was not published";
  }
  engine.StopThreads();
  // The first went into the one kept picture nobody held; the five after
  // it found every kept one held.
  EXPECT_EQ(engine.GetPicturesMade(), made + 5);
  // What each holder got is what it still has: the first all flat, and
  // each later one the one before it moved a column left with a tall
  // column added.
  for (int x = 1; x < kWidth; ++x) ASSERT_TRUE(Flat(*first, x)) << x << "\n" << Describe(*first, 0);
  for (size_t k = 1; k < kept.size(); ++k) {
    EXPECT_TRUE(Tall(*kept[k], 99)) << k;
    // The first column is edged by the smoothing, the two newest by the
    // newest column's own slope.
    for (int x = 1; x < 97; ++x)
      ASSERT_TRUE(SameColumn(*kept[k], x, *kept[k - 1], x + 1)) << "picture " << k << " column " << x;
  }
}

// What lets a painter move the pixels it shows instead of painting them
// again: a later picture of one layout is the earlier one moved left by
// the columns written between them, to the pixel, every column but the
// newest ones (the leftmost included); a resize or a clearing starts
// another layout, and the blank picture of a resize is none.
TEST(WaveEngine, ALaterPictureOfOneLayoutIsTheEarlierMovedByTheNewColumns) {
  CAudioWaveRender engine;
  engine.SetBackground(0xFFFFFFFF);
  engine.ResizeBitmap(kWidth, kHeight, 2, kFrames);
  CAudioWaveRender::PictureStamp stamp;
  auto shown = engine.GetImage(&stamp);
  const uint64_t layout = stamp.layout;
  EXPECT_GT(layout, 0u);
  EXPECT_EQ(stamp.columns, 0u);
  engine.StartThreads();
  Push(engine, Silent(), 1);
  const CAudioPacket kinds[] = {Full(), Half(), Silent(), Square(2, 8000, -30000), Half()};
  for (int i = 0; i < kWidth + 20; ++i) {  // past a whole width: the ring wraps
    PushColumn(engine, kinds[i % 5]);
    shown = NextPicture(engine, shown);
    ASSERT_TRUE(shown) << "column " << i << " was not published";
  }
  CAudioWaveRender::PictureStamp before;
  const auto earlier = engine.GetImage(&before);
  ASSERT_EQ(earlier, shown);
  EXPECT_EQ(before.layout, layout);
  std::shared_ptr<Gdiplus::Bitmap> later = earlier;
  CAudioWaveRender::PictureStamp after;
  for (int i = 0; i < 3; ++i) {
    PushColumn(engine, kinds[(i + 2) % 5]);
    later = NextPicture(engine, later);
    ASSERT_TRUE(later);
  }
  ASSERT_TRUE(engine.GetImage(&after) == later);
  engine.StopThreads();
  EXPECT_EQ(after.layout, layout);
  const int shift = static_cast<int>(after.columns - before.columns);
  ASSERT_EQ(shift, 3);
  for (int x = 0; x + shift + 2 < kWidth; ++x)
    ASSERT_TRUE(SameColumn(*later, x, *earlier, x + shift)) << "column " << x << "\n"
                                                            << Describe(*later, 0) << "\n"
                                                            << Describe(*earlier, 0);

  engine.ClearLevels();
  engine.ResizeBitmap(kWidth, kHeight, 2, kFrames);
  engine.GetImage(&stamp);
  EXPECT_GT(stamp.layout, layout) << "a cleared history is another layout";
  const uint64_t cleared = stamp.layout;
  engine.ResizeBitmap(kWidth, kHeight, 0, kFrames);  // no format: only the blank picture
  engine.GetImage(&stamp);
  EXPECT_EQ(stamp.layout, 0u) << "the blank picture of a resize is no drawing of the history";
  engine.ResizeBitmap(kWidth - 10, kHeight, 2, kFrames);
  engine.GetImage(&stamp);
  EXPECT_GT(stamp.layout, cleared);
}

// The premultiplied pixels of a picture, row after row, as drawing left them.
std::vector<uint32_t> RawPixels(Gdiplus::Bitmap& picture) {
  const int width = static_cast<int>(picture.GetWidth()), height = static_cast<int>(picture.GetHeight());
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  Gdiplus::BitmapData data{};
  data.Stride = width * 4;
  data.Scan0 = pixels.data();
  Gdiplus::Rect all(0, 0, width, height);
  if (picture.LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                       Gdiplus::PixelFormat32bppPARGB, &data) != Gdiplus::Ok)
    return {};
  picture.UnlockBits(&data);
  return pixels;
}

// Where two pictures of one size first differ ("" when they do not).
std::string FirstDifference(Gdiplus::Bitmap& picture, Gdiplus::Bitmap& whole) {
  const std::vector<uint32_t> a = RawPixels(picture), b = RawPixels(whole);
  if (a.empty() || a.size() != b.size()) return "pixels unreadable or sizes differ";
  const int width = static_cast<int>(picture.GetWidth());
  int differing = 0;
  std::string first;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (differing++ == 0) {
      char text[96];
      std::snprintf(text, sizeof text, "pixel (%d, %d) is %08X, the whole drawing's %08X", static_cast<int>(i % width),
                    static_cast<int>(i / width), a[i], b[i]);
      first = text;
    }
  }
  return differing ? first + " (" + std::to_string(differing) + " pixels differ)" : "";
}

// A packet whose channel 0 peaks at random levels, now and then full scale
// or silence, so neighbouring columns differ in every way.
CAudioPacket RandomPacket(std::mt19937& random, int channels) {
  std::uniform_int_distribution<int> pick(0, 9), high(1, 32767), low(-32768, -1);
  const int kind = pick(random);
  if (kind == 0) return Silent(channels);
  if (kind == 1) return Full(channels);
  return Square(channels, high(random), low(random), high(random));
}

// `columns` new columns of random levels into the history, no picture
// drawn for them yet. A batch is reduced only while another waits behind
// it: five packets wait all along, and the queue (a hundred packets) holds
// at most nineteen columns more; a longer step is reduced on this thread
// with drawing off, as while the window is hidden.
void FeedColumns(CAudioWaveRender& engine, std::mt19937& random, int columns, int channels) {
  const int direct = std::min(columns, 19);
  if (columns > direct) {
    engine.SetDrawing(false);
    for (int i = 0; i < 5 * (columns - direct); ++i) engine.PushCapture(RandomPacket(random, channels));
    engine.SetDrawing(true);
  }
  for (int i = 0; i < 5 * direct; ++i) engine.PushCapture(RandomPacket(random, channels));
}

struct DrawStep {
  const char* what;
  std::function<void(CAudioWaveRender&)> before;  // may be null
  int columns;
  int channels;
  bool moved;  // drawn from the last picture moved left, only the new columns drawn
};

constexpr Gdiplus::ARGB kWhite = 0xFFFFFFFF;

// In order: each step starts from the picture the one before published.
const DrawStep kDrawSteps[] = {
    {"one column", nullptr, 1, 2, true},
    {"one column more", nullptr, 1, 2, true},
    {"three columns", nullptr, 3, 2, true},
    {"nineteen columns", nullptr, 19, 2, true},
    {"the width less two: one pixel column kept", nullptr, kWidth - 2, 2, true},
    {"the width less one: none kept", nullptr, kWidth - 1, 2, false},
    {"one column after a whole drawing", nullptr, 1, 2, true},
    {"the width", nullptr, kWidth, 2, false},
    {"more columns than the width", nullptr, kWidth + 37, 2, false},
    {"five columns", nullptr, 5, 2, true},
    {"one channel: another layout", nullptr, 4, 1, false},
    {"two columns of one channel", nullptr, 2, 1, true},
    {"an opaque background", [](CAudioWaveRender& e) { e.SetBackground(kWhite); }, 3, 1, false},
    {"two columns on it", nullptr, 2, 1, true},
    {"a translucent background", [](CAudioWaveRender& e) { e.SetBackground(0x80204060); }, 2, 1, false},
    {"six columns on it", nullptr, 6, 1, true},
    {"the same background set again", [](CAudioWaveRender& e) { e.SetBackground(0x80204060); }, 1, 1, true},
    {"the green fill", [](CAudioWaveRender& e) { e.SetChannelBrush(0); }, 1, 1, false},
    {"four columns in green", nullptr, 4, 1, true},
    {"a brush not drawn with", [](CAudioWaveRender& e) { e.SetChannelBrush(5); }, 4, 1, true},
    {"a resize (drawn whole there) and a column",
     [](CAudioWaveRender& e) { e.ResizeBitmap(kWidth - 30, kHeight + 9, 1, kFrames); }, 1, 1, true},
    {"a cleared history and a column", [](CAudioWaveRender& e) { e.ClearLevels(); }, 1, 1, false},
    {"eleven columns after it", nullptr, 11, 1, true},
};

// Each picture the engine publishes is, to the pixel, the whole drawing
// of the history it stands for, whether it was drawn whole or made from
// the last one moved left; and it is made from the last one whenever that
// is of the same layout, size, background and fill and fewer columns
// behind than the width. Driven without the engine's threads, so each
// step publishes exactly one picture.
TEST(WaveEngine, EachPictureEqualsAWholeDrawingOfItsHistory) {
  CAudioWaveRender engine;
  engine.ResizeBitmap(kWidth, kHeight, 2, kFrames);
  std::mt19937 random(20261213);
  for (int i = 0; i < 5; ++i) engine.PushCapture(Silent());  // the batch that always waits
  for (const DrawStep& step : kDrawSteps) {
    SCOPED_TRACE(step.what);
    if (step.before) step.before(engine);
    CAudioWaveRender::PictureStamp before;
    const auto last = engine.GetImage(&before);
    const int moved = engine.GetPicturesMoved();
    FeedColumns(engine, random, step.columns, step.channels);
    ASSERT_TRUE(engine.ReduceAndPublish()) << "nothing was published";
    CAudioWaveRender::PictureStamp stamp;
    const auto picture = engine.GetImage(&stamp);
    ASSERT_TRUE(picture && picture != last);
    if (stamp.layout == before.layout) {
      EXPECT_EQ(stamp.columns - before.columns, static_cast<uint64_t>(step.columns));
    }
    EXPECT_EQ(engine.GetPicturesMoved() - moved, step.moved ? 1 : 0);
    Gdiplus::Bitmap whole(static_cast<int>(picture->GetWidth()), static_cast<int>(picture->GetHeight()),
                          Gdiplus::PixelFormat32bppARGB);
    const CAudioWaveRender::PictureStamp drawn = engine.DrawWholePicture(whole);
    ASSERT_EQ(drawn.layout, stamp.layout);
    ASSERT_EQ(drawn.columns, stamp.columns);
    const std::string difference = FirstDifference(*picture, whole);
    ASSERT_EQ(difference, "") << "published picture:\n"
                              << Describe(*picture, static_cast<int>(picture->GetWidth()) - 15) << "whole drawing:\n"
                              << Describe(whole, static_cast<int>(whole.GetWidth()) - 15);
  }
}

TEST(LevelRing, WritesWrapAndLinearizeOldestFirst) {
  CLevelRing ring;
  ring.Reset(3);
  std::vector<LevelEntry> in;
  for (int i = 1; i <= 5; ++i) in.push_back({-i, i});
  ring.Write(in.data(), 2);
  ring.Write(in.data() + 2, 3);  // 1..5 into 3: 3, 4, 5 remain
  auto out = ring.Linearize();
  EXPECT_EQ(out[0].max, 3);
  EXPECT_EQ(out[1].max, 4);
  EXPECT_EQ(out[2].max, 5);
  ring.Resize(2);
  out = ring.Linearize();
  EXPECT_EQ(out[0].max, 4);
  EXPECT_EQ(out[1].max, 5);
  ring.Resize(4);
  out = ring.Linearize();
  EXPECT_EQ(out[0].max, 0);
  EXPECT_EQ(out[1].max, 0);
  EXPECT_EQ(out[2].min, -4);
  EXPECT_EQ(out[3].min, -5);
  ring.Reset(0);
  ring.Write(in.data(), 5);  // nothing to write into
  EXPECT_FALSE(ring.Linearize());
}

TEST(WaveEngine, ReductionKeepsEachChannelsExtremes) {
  std::deque<std::unique_ptr<CAudioPacket>> batch;
  batch.push_back(std::make_unique<CAudioPacket>(std::vector<int16_t>{5, -7, -3, 9}, 0, 2, 2, 48000, 1));
  batch.push_back(std::make_unique<CAudioPacket>(std::vector<int16_t>{-20, 1, 2}, 0, 3, 1, 48000, 1));
  auto levels = CAudioWaveRender::ReduceBatch(batch);
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0].min, -20);
  EXPECT_EQ(levels[0].max, 5);
  EXPECT_EQ(levels[1].min, -7);
  EXPECT_EQ(levels[1].max, 9);
}

}  // namespace
