// The capture host: the recorder's own audio input layer over PulseAudio.
//
// It offers the capture side a device list and callback input streams in the
// shape it expects of a PortAudio host, while Debian's PortAudio (linked into
// the same program for playback) keeps the Pa_* names: everything here lives
// in the capture_host namespace.
//
// The device list: every render endpoint (a PulseAudio sink) followed at once
// by its twin "<name> (loopback)", which has the same endpoint id and records
// what the sink plays (its monitor source); then the capture endpoints (the
// sources that are not monitors). Endpoint ids are the PulseAudio names.
// The list is asked of the server afresh on each listing.
//
// Streams deliver interleaved signed 16-bit samples to the callback in blocks
// of exactly the frames per buffer given at open, on the PulseAudio thread.
// A stream stays on its device; when the device goes away the stream simply
// delivers nothing more until it is closed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <pulse/channelmap.h>

namespace capture_host {

enum Result : int {
  NoError = 0,
  NotInitialized = -10000,
  HostUnavailable = -9999,  // no PulseAudio server answered
  InvalidChannelCount = -9998,
  InvalidSampleRate = -9997,
  InvalidDevice = -9996,
  NullCallback = -9995,
  BadStreamPtr = -9994,
  DeviceUnavailable = -9993,  // the device is gone or the server refused the stream
  StreamNotStopped = -9992,
  CalledFromCallback = -9991,  // a blocking call from the PulseAudio thread
};

// A short English text for a result, for log lines.
const char* GetErrorText(int result);

struct DeviceInfo {
  int structVersion = 2;
  std::string name;  // UTF-8, at most 511 bytes
  std::string id;    // UTF-8 endpoint id (the PulseAudio sink or source name)
  int hostApi = 0;
  int maxInputChannels = 0;
  int maxOutputChannels = 0;
  double defaultLowInputLatency = 0;
  double defaultLowOutputLatency = 0;
  double defaultHighInputLatency = 0;
  double defaultHighOutputLatency = 0;
  double defaultSampleRate = 0;
  bool loopback = false;  // the twin of a render endpoint
};

struct DeviceList {
  std::vector<DeviceInfo> devices;
  int defaultInputDevice = -1;   // the default capture endpoint
  int defaultOutputDevice = -1;  // the default render endpoint itself, not its twin
};

// Reference-counted: the first Initialize connects to the server, the last
// Terminate disconnects and closes every stream still open. A failed
// Initialize holds nothing and is logged.
int Initialize();
int Terminate();

// Asks the server for its current devices. Needs an initialisation.
int ListDevices(DeviceList& out);

struct Stream;

enum CallbackResult : int { Continue = 0, Complete = 1, Abort = 2 };

// How much of a stream's audio the server is asked to keep for a client
// that has not read it yet: longer than the longest a stop waits for a
// source (30 s), since a server that was held up hands on the time it
// missed all at once when it goes on. Past it, the server drops audio
// (counted as this process's loss, with silence standing in).
constexpr int kServerKeepsMs = 32000;

// Streams are handed their blocks by the server a fragment at a time: audio
// captured now reaches the callback at most this much later.
constexpr int kFragmentMs = 100;

// Called on the PulseAudio thread with `frames` interleaved 16-bit frames,
// and the moment their first frame was captured on the steady clock
// (nanoseconds, as std::chrono::steady_clock counts them), by the server's
// own timing of the stream: for a sink's monitor, when the sink plays it.
// 0 where the server has said nothing of the stream's timing yet (a block
// handed on at a stop before its first answer). It must return quickly and
// must not call back into the host.
using StreamCallback = int (*)(const short* input, unsigned long frames, int64_t capturedAtNs, void* userData);

// Opens a 16-bit input stream on `device` (a capture endpoint or a loopback
// twin) with `channelCount` channels at `sampleRate`; frames per buffer 0
// means one hundredth of a second. The stream is stopped until StartStream.
// Failures are logged and reported by the result; `*stream` is then null.
int OpenInputStream(Stream** stream, const DeviceInfo& device, int channelCount, double sampleRate,
                    unsigned long framesPerBuffer, StreamCallback callback, void* userData);
int StartStream(Stream* stream);
// After StopStream returns, the callback is not running and is not called
// again until the next StartStream.
int StopStream(Stream* stream);
int CloseStream(Stream* stream);
// 1 while started and the device is still there, 0 otherwise, or an error.
int IsStreamActive(Stream* stream);
// Hands the stream's blocks on a fragment of `fragmentMs` at a time from
// now on (kFragmentMs at open, at most kMaxFragmentMs): a listener that only
// keeps a history of the audio can take it in fewer, larger runs, and the
// server then sends it as rarely. Audio already waiting goes on with the
// next delivery.
constexpr int kMaxFragmentMs = 1000;
int SetStreamFragment(Stream* stream, int fragmentMs);
// Hands the stream's blocks on `batchMs` at a time from now on (at most
// kMaxFragmentMs) while the server still sends them at the stream's
// fragment: a listener that need not see each fragment wakes as rarely as
// with a longer one, and what the stream holds still reaches a stop at once
// (HandOnStreamAtOnce), where a longer fragment would leave it on the
// server. SetStreamFragment sets both. At kMaxFragmentMs, a stream nobody
// waits on (a history kept for a later recording): while every running
// stream is at it, the host reads the server's messages once a run rather
// than once a fragment, and asks about the stream's indexes a few times as
// rarely, until a shorter run is set.
int SetStreamBatch(Stream* stream, int batchMs);
// For a stop that wants the audio up to its moment at once: from now until
// it is stopped, the running stream hands on every whole block as soon as
// the server's audio reaches it, not a fragment at a time.
int HandOnStreamAtOnce(Stream* stream);
// Back to a fragment or a batch at a time, for a stream that runs on after
// the stop it hurried for (kept open for the next recording).
int HandOnStreamInRuns(Stream* stream);
// What the server says of a running stream's audio still to come: whether
// its source runs, whether the server goes on writing into the stream (its
// write index, as its answers report it), whether anything plays into the
// sink a monitor follows, and by the server's own latency figures how long
// a write may take to come. A stop asks this rather than timing the
// stream's deliveries, which a loaded machine holds up for as long as it
// likes. With `ask`, each call asks the server afresh (without waiting for
// the answer) once the last question was answered, so a caller looking
// every few tens of milliseconds follows it closely.
struct StreamDelivery {
  enum class State {
    kRunning,    // its source runs: the server writes into the stream
    kSuspended,  // the server suspended its source: nothing is written
    kEnded,      // stopped, or ended with its device or the server
  };
  State state = State::kEnded;
  // The stream holds whole blocks it has not handed on yet.
  bool holdsBlocks = false;
  // Since the server last answered about the stream (-1: not since it
  // started), and how long the oldest question not answered yet has
  // waited: a server that does not answer is held up, and what it
  // captures meanwhile comes when it goes on.
  int64_t sinceAnswerMs = -1;
  int64_t waitingMs = 0;
  // How long the index stood still across answers the server gave
  // promptly (a hold, and the stale answers it leaves, not counted), and
  // whether it has moved since the stream started.
  int64_t indexStillMs = 0;
  bool written = false;
  // The latest moment the server vouched for by a prompt answer, on the
  // steady clock in nanoseconds (0: none since the start): up to then it
  // was working, and wrote into the stream what its source gave.
  int64_t vouchedAtNs = 0;
  // What the server said of the source, once it answered: whether it is a
  // sink's monitor, how many streams play into that sink (it renders
  // what they give it, and its monitor writes that into the stream), and
  // by its latency figures the longest a write into the stream may wait.
  bool sourceKnown = false;
  bool monitor = false;
  int fedBy = 0;
  int64_t writeDueMs = 0;
};
int QueryStreamDelivery(Stream* stream, StreamDelivery* delivery, bool ask = true);
// Audio lost in this process's streams, each loss logged with its length:
// how many losses, and their length in all. A hole in the server's buffer
// and audio the read index shows dropped from the stream's buffer are
// handed on as silence, so that the stream keeps its time and stays level
// with the others; a loss only the write index shows, found seconds later,
// is not.
struct ServerLoss {
  unsigned holes = 0;
  uint64_t milliseconds = 0;
};
// The server's own: holes in its buffer, and audio that never reached the
// stream's buffer (its source handed the stream less than the server's
// clock ran, as the write index shows; found in steps of 20 ms or more,
// within some seconds). A client of the same source beside this one loses
// the same.
ServerLoss AudioLostByServer();
// This process's own: audio the server dropped from a stream's buffer
// because it was not read before the buffer filled (the read index jumps).
ServerLoss AudioLostUnread();
// Whether the server answers on the stream's connection: false once a
// question about the stream, or on its connection, has gone unanswered
// for as long as the host waits for any answer (a server that hangs), or
// for a stream this host does not know.
bool StreamServerAnswers(Stream* stream);
// The channel map the server reports for the open stream: the order of the
// channels in every block it delivers.
int GetStreamChannelMap(Stream* stream, pa_channel_map* map);

}  // namespace capture_host
