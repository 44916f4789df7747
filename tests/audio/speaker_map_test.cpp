// The server's channel maps read by speaker: the order FFmpeg's native
// layout needs, and back again.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "audio/SpeakerMap.h"

namespace {

pa_channel_map Map(const char* text) {
  pa_channel_map map;
  EXPECT_NE(pa_channel_map_parse(&map, text), nullptr) << text;
  return map;
}

// Frame k of channel c holds 10 * k + c: reordering shows where each went.
std::vector<int16_t> Numbered(int channels, int frames) {
  std::vector<int16_t> samples(static_cast<size_t>(channels) * frames);
  for (int k = 0; k < frames; ++k)
    for (int c = 0; c < channels; ++c)
      samples[static_cast<size_t>(k) * channels + c] = static_cast<int16_t>(10 * k + c);
  return samples;
}

struct MapCase {
  const char* map;
  uint64_t speakers;
  std::vector<int> nativeFromServer;  // server channel of each native channel
};

TEST(SpeakerMap, ServerMapsReorderIntoFfmpegsNativeOrderBySpeaker) {
  const MapCase cases[] = {
      // A 5.1 card's usual map: the server's rear is FFmpeg's back.
      {"front-left,front-right,rear-left,rear-right,front-center,lfe", AV_CH_LAYOUT_5POINT1_BACK, {0, 1, 4, 5, 2, 3}},
      // The server's default map of six channels.
      {"front-left,front-left-of-center,front-center,front-right,front-right-of-center,rear-center",
       AV_CH_FRONT_LEFT | AV_CH_FRONT_RIGHT | AV_CH_FRONT_CENTER | AV_CH_FRONT_LEFT_OF_CENTER |
           AV_CH_FRONT_RIGHT_OF_CENTER | AV_CH_BACK_CENTER,
       {0, 3, 2, 1, 4, 5}},
      {"side-left,side-right,front-left,front-right", AV_CH_LAYOUT_2_2, {2, 3, 0, 1}},
      {"front-left,front-right", AV_CH_LAYOUT_STEREO, {0, 1}},
      {"mono", AV_CH_LAYOUT_MONO, {0}},
      // Nothing FFmpeg can name, or one speaker twice: the count's default.
      {"aux0,aux1", 0, {0, 1}},
      {"front-left,front-left,front-right", 0, {0, 1, 2}},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.map);
    const CSpeakerOrder order = SpeakerOrderOfMap(Map(c.map));
    const int channels = static_cast<int>(c.nativeFromServer.size());
    EXPECT_EQ(order.channels, channels);
    EXPECT_EQ(order.speakers, c.speakers);
    std::vector<int> identity(channels);
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(order.identity, c.nativeFromServer == identity);

    const std::vector<int16_t> server = Numbered(channels, 3);
    std::vector<int16_t> native(server.size()), back(server.size());
    ServerToNativeOrder(order, server.data(), native.data(), 3);
    for (int k = 0; k < 3; ++k)
      for (int n = 0; n < channels; ++n)
        EXPECT_EQ(native[static_cast<size_t>(k) * channels + n], 10 * k + c.nativeFromServer[n]);
    NativeToServerOrder(order, native.data(), back.data(), 3);
    EXPECT_EQ(back, server);
  }
}

TEST(SpeakerMap, AlsaOrderIsWhatThePlayerHandsTheServer) {
  CSpeakerOrder order;
  ASSERT_TRUE(AlsaSpeakerOrder(6, &order));
  EXPECT_EQ(order.speakers, AV_CH_LAYOUT_5POINT1_BACK);
  // FFmpeg's centre (native 2) goes out as ALSA's fifth channel.
  EXPECT_EQ(order.serverIndex[2], 4);
  EXPECT_EQ(order.serverIndex[3], 5);
  ASSERT_TRUE(AlsaSpeakerOrder(2, &order));
  EXPECT_TRUE(order.identity);
  ASSERT_TRUE(AlsaSpeakerOrder(1, &order));
  EXPECT_EQ(order.speakers, AV_CH_LAYOUT_MONO);
  EXPECT_FALSE(AlsaSpeakerOrder(3, &order));
  EXPECT_FALSE(AlsaSpeakerOrder(0, &order));
}

TEST(SpeakerMap, LayoutFallsBackToTheCountsDefaultWhenTheSpeakersDoNotFit) {
  AVChannelLayout layout{};
  LayoutOfSpeakers(AV_CH_LAYOUT_5POINT1_BACK, 6, &layout);
  EXPECT_EQ(layout.order, AV_CHANNEL_ORDER_NATIVE);
  EXPECT_EQ(layout.u.mask, AV_CH_LAYOUT_5POINT1_BACK);
  av_channel_layout_uninit(&layout);

  AVChannelLayout expected{};
  for (const uint64_t speakers : {uint64_t{0}, uint64_t{AV_CH_LAYOUT_STEREO}}) {
    LayoutOfSpeakers(speakers, 6, &layout);
    av_channel_layout_default(&expected, 6);
    EXPECT_EQ(av_channel_layout_compare(&layout, &expected), 0) << speakers;
    av_channel_layout_uninit(&layout);
    av_channel_layout_uninit(&expected);
  }
}

}  // namespace
