#include "audio/AudioDev.h"

#include "base/CodePage.h"

using namespace capture_host;

int CaptureStreamCallback(const short* input, unsigned long frames, int64_t capturedAtNs, void* user) {
  auto* context = static_cast<CCaptureContext*>(user);
  if (!context || !context->target) return Continue;
  const int16_t* samples = input;
  if (!context->order.identity) {
    const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(context->channels);
    if (context->reordered.size() < count) context->reordered.resize(count);
    ServerToNativeOrder(context->order, input, context->reordered.data(), static_cast<int>(frames));
    samples = context->reordered.data();
  }
  context->target->OnAudioData(samples, static_cast<int>(frames), context->channels, context->rate,
                               context->msPerBuffer, context->tag, context->order.speakers, capturedAtNs);
  return Continue;
}

Stream* OpenCaptureStream(const DeviceInfo& info, IPacall* target, int32_t tag, CCaptureContext* context, int* result) {
  const int rate = static_cast<int>(info.defaultSampleRate);
  const unsigned long frames = static_cast<unsigned long>(rate / 100);
  int channels = info.maxInputChannels;
  Stream* stream = nullptr;
  int r = InvalidChannelCount;
  while (channels >= 1) {
    r = OpenInputStream(&stream, info, channels, info.defaultSampleRate, frames, CaptureStreamCallback, context);
    // Fewer channels cannot bring back a device that is gone.
    if (r == NoError || r == DeviceUnavailable || r == HostUnavailable || r == NotInitialized) break;
    channels /= 2;
  }
  *result = r;
  if (r != NoError) return nullptr;
  context->deviceName = Utf8ToWStringRet(info.name);
  context->channels = channels;
  pa_channel_map map;
  if (GetStreamChannelMap(stream, &map) == NoError && map.channels == channels) {
    context->order = SpeakerOrderOfMap(map);
    // Room for a whole fragment's blocks, so the stream thread does not
    // allocate while it delivers.
    if (!context->order.identity) context->reordered.resize(frames * static_cast<size_t>(channels));
  }
  context->rate = rate;
  context->msPerBuffer = PacketMilliseconds(static_cast<int>(frames), rate);
  context->target = target;
  context->tag = tag;
  return stream;
}

int CloseCaptureStream(Stream* stream) {
  if (stream) {
    // Closed without stopping it first: closing hands nothing more on
    // either and waits for no answer of the server, which a stop does (a
    // server that has stopped answering would hold the recording's end,
    // and every window waiting for it, for as long as it hangs).
    CloseStream(stream);
    Terminate();
  }
  return 0;
}
