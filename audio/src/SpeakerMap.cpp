/*
 * Translates between the server's channel order and FFmpeg's native order, in which channels
 * follow ascending speaker bits. A channel map becomes a speaker mask plus a table giving, for
 * each native place, the server's channel index. The two copy functions apply that table in
 * opposite directions to interleaved samples, and the mask also yields the FFmpeg layout. A map
 * that cannot be expressed as a mask keeps the server's order.
 */
#include "audio/SpeakerMap.h"

namespace {

// FFmpeg's speaker for a server position; AV_CHAN_NONE where FFmpeg has
// none (the auxiliary channels). The server's "rear" is FFmpeg's "back".
AVChannel ChannelOfPosition(pa_channel_position_t position) {
  switch (position) {
    case PA_CHANNEL_POSITION_MONO: return AV_CHAN_FRONT_CENTER;  // FFmpeg's mono layout
    case PA_CHANNEL_POSITION_FRONT_LEFT: return AV_CHAN_FRONT_LEFT;
    case PA_CHANNEL_POSITION_FRONT_RIGHT: return AV_CHAN_FRONT_RIGHT;
    case PA_CHANNEL_POSITION_FRONT_CENTER: return AV_CHAN_FRONT_CENTER;
    case PA_CHANNEL_POSITION_REAR_CENTER: return AV_CHAN_BACK_CENTER;
    case PA_CHANNEL_POSITION_REAR_LEFT: return AV_CHAN_BACK_LEFT;
    case PA_CHANNEL_POSITION_REAR_RIGHT: return AV_CHAN_BACK_RIGHT;
    case PA_CHANNEL_POSITION_LFE: return AV_CHAN_LOW_FREQUENCY;
    case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER: return AV_CHAN_FRONT_LEFT_OF_CENTER;
    case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER: return AV_CHAN_FRONT_RIGHT_OF_CENTER;
    case PA_CHANNEL_POSITION_SIDE_LEFT: return AV_CHAN_SIDE_LEFT;
    case PA_CHANNEL_POSITION_SIDE_RIGHT: return AV_CHAN_SIDE_RIGHT;
    case PA_CHANNEL_POSITION_TOP_CENTER: return AV_CHAN_TOP_CENTER;
    case PA_CHANNEL_POSITION_TOP_FRONT_LEFT: return AV_CHAN_TOP_FRONT_LEFT;
    case PA_CHANNEL_POSITION_TOP_FRONT_RIGHT: return AV_CHAN_TOP_FRONT_RIGHT;
    case PA_CHANNEL_POSITION_TOP_FRONT_CENTER: return AV_CHAN_TOP_FRONT_CENTER;
    case PA_CHANNEL_POSITION_TOP_REAR_LEFT: return AV_CHAN_TOP_BACK_LEFT;
    case PA_CHANNEL_POSITION_TOP_REAR_RIGHT: return AV_CHAN_TOP_BACK_RIGHT;
    case PA_CHANNEL_POSITION_TOP_REAR_CENTER: return AV_CHAN_TOP_BACK_CENTER;
    default: return AV_CHAN_NONE;
  }
}

// Pairs each place with the same index and sets no speakers; the bound keeps the loop inside the
// table.
CSpeakerOrder DefaultOrder(int channels) {
  CSpeakerOrder order;
  order.channels = channels;
  for (int i = 0; i < channels && i < static_cast<int>(PA_CHANNELS_MAX); ++i)
    order.serverIndex[i] = static_cast<int8_t>(i);
  return order;
}

}  // namespace

CSpeakerOrder SpeakerOrderOfMap(const pa_channel_map& map) {
  const int channels = map.channels;
  CSpeakerOrder fallback = DefaultOrder(channels);
  uint64_t speakers = 0;
  std::array<int, PA_CHANNELS_MAX> channelOf{};
  for (int i = 0; i < channels; ++i) {
    const AVChannel channel = ChannelOfPosition(map.map[i]);
    // One channel without a speaker, beyond the 64-bit mask or repeating a speaker makes the whole
    // map fall back, since its place could not be told from the mask.
    if (channel == AV_CHAN_NONE || channel >= 64 || (speakers & (1ULL << channel))) return fallback;
    speakers |= 1ULL << channel;
    channelOf[i] = channel;
  }
  CSpeakerOrder order;
  order.channels = channels;
  order.speakers = speakers;
  // A channel's place in native order is the number of speakers below it.
  for (int i = 0; i < channels; ++i) {
    // For FL, FR, RL, RR, FC, LFE, the rear left is channel 2 with four speakers below it (FL, FR,
    // FC, LFE), so serverIndex[4] = 2; FC, channel 4, gets place 2.
    const uint64_t below = speakers & ((1ULL << channelOf[i]) - 1);
    const int place = __builtin_popcountll(below);
    order.serverIndex[place] = static_cast<int8_t>(i);
    if (place != i) order.identity = false;
  }
  return order;
}

bool AlsaSpeakerOrder(int channels, CSpeakerOrder* order) {
  if (channels < 1 || channels > static_cast<int>(PA_CHANNELS_MAX)) return false;
  pa_channel_map map;
  // Null means ALSA's convention has no map for this count; the caller's order is then left
  // untouched.
  if (!pa_channel_map_init_auto(&map, static_cast<unsigned>(channels), PA_CHANNEL_MAP_ALSA)) return false;
  *order = SpeakerOrderOfMap(map);
  // On a map that fell back this is false, though the order has been written.
  return order->speakers != 0;
}

void LayoutOfSpeakers(uint64_t speakers, int channels, AVChannelLayout* layout) {
  // The mask is used only if it names exactly as many speakers as there are channels; otherwise
  // the count alone picks FFmpeg's default layout.
  if (speakers != 0 && __builtin_popcountll(speakers) == channels && av_channel_layout_from_mask(layout, speakers) == 0)
    return;
  av_channel_layout_default(layout, channels);
}

// The buffers must not overlap: a frame permuted in place would overwrite samples still to be
// read.
void ServerToNativeOrder(const CSpeakerOrder& order, const int16_t* from, int16_t* to, int frames) {
  const int n = order.channels;
  for (int f = 0; f < frames; ++f, from += n, to += n)
    for (int c = 0; c < n; ++c) to[c] = from[order.serverIndex[c]];
}

// Undoes the other copy by using the same table to choose where to write instead of where to read.
void NativeToServerOrder(const CSpeakerOrder& order, const int16_t* from, int16_t* to, int frames) {
  const int n = order.channels;
  for (int f = 0; f < frames; ++f, from += n, to += n)
    for (int c = 0; c < n; ++c) to[order.serverIndex[c]] = from[c];
}
