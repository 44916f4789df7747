// A PulseAudio server of the test's own (a daemon, or on PipeWire a second
// PulseAudio server process of the running session), on a socket of its own, that the
// test can kill and start again on the same socket (as a desktop restarts
// its sound server), with a null source "lossy_mic" and a null sink
// "lossy_speakers".
#pragma once

#include <memory>
#include <string>

#include "support/Process.h"
#include "support/TonePlayer.h"

namespace audio_test {

class OwnPulseDaemon {
 public:
  OwnPulseDaemon();
  ~OwnPulseDaemon();
  OwnPulseDaemon(const OwnPulseDaemon&) = delete;
  OwnPulseDaemon& operator=(const OwnPulseDaemon&) = delete;

  // Starts it (again, on the same socket); true once it answers.
  bool Start();
  // Kills it at once, as a crash would.
  void Stop();
  // "unix:<socket>", for PULSE_SERVER.
  std::string Server() const { return "unix:" + socket_; }
  bool Running() const;
  // Its process, for a test that holds it up (SIGSTOP) as a loaded machine
  // or a debugger would.
  pid_t Pid() const { return daemon_.Pid(); }
  // A tone played into `sink` of this server that plays on while the
  // server is held up: on PipeWire, where this server is a process of the
  // session that holds its clients' buffers, through the session's own
  // server (PULSE_SERVER when this object was made), which reaches the
  // same sink; on PulseAudio through this server, whose sink catches up
  // with the time it was held up, from the tone's buffer.
  std::unique_ptr<test_support::TonePlayer> PlayTone(const std::string& sink, double frequency, double amplitude);

 private:
  void WritePipeWireConfig() const;

  std::string dir_;
  std::string socket_;
  std::string sessionServer_;
  test_support::Process daemon_;
};

}  // namespace audio_test
