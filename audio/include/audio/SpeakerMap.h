// Speakers by name between the sound server and FFmpeg. The server lays a
// stream's channels out in the order of its channel map (a 5.1 sink
// commonly front-left, front-right, rear-left, rear-right, centre, LFE);
// FFmpeg reads interleaved channels in the order of a layout, whose native
// order is by speaker (front-left, front-right, centre, LFE, back-left,
// back-right for the same 5.1). Capture, mixer and player all go through
// this one mapping, so every channel reaches the speaker of its name.
#pragma once

#include <array>
#include <cstdint>

#include <pulse/channelmap.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct CSpeakerOrder {
  int channels = 0;
  // FFmpeg's native layout of the speakers (its channel mask); 0 when the
  // server's map names no layout FFmpeg has (auxiliary channels, one
  // speaker twice): the channels are then taken in FFmpeg's default order
  // of their count, as if no map had been given.
  uint64_t speakers = 0;
  // For each channel in FFmpeg's native order, the index of the server's
  // channel that carries it.
  std::array<int8_t, PA_CHANNELS_MAX> serverIndex{};
  // The server's order already is FFmpeg's native one.
  bool identity = true;
};

// The speakers of the server's channel map, and how its channels reorder
// into FFmpeg's native order.
CSpeakerOrder SpeakerOrderOfMap(const pa_channel_map& map);

// The order in which a client of the ALSA pulse plug-in (PortAudio's
// default device) hands `channels` channels to the server: ALSA's own map.
// False for a count ALSA has no map of (3 and 7, more than 8).
bool AlsaSpeakerOrder(int channels, CSpeakerOrder* order);

// FFmpeg's layout of `channels` channels whose speakers are `speakers`
// (CSpeakerOrder::speakers): the native layout when the mask names that
// many channels, FFmpeg's default layout of the count otherwise. The
// caller uninitialises it.
void LayoutOfSpeakers(uint64_t speakers, int channels, AVChannelLayout* layout);

// Interleaved 16-bit frames from the server's order into FFmpeg's native
// order (`to` holds frames x channels samples).
void ServerToNativeOrder(const CSpeakerOrder& order, const int16_t* from, int16_t* to, int frames);
// And back: FFmpeg's native order into the server's.
void NativeToServerOrder(const CSpeakerOrder& order, const int16_t* from, int16_t* to, int frames);
