// A PulseAudio server of the test's own (a daemon, or on PipeWire a second
// PulseAudio server process of the running session), on a socket of its own, that the
// test can kill and start again on the same socket (as a desktop restarts
// its sound server), with a null source "lossy_mic" and a null sink
// "lossy_speakers".
#pragma once

#include <string>

#include "support/Process.h"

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

 private:
  void WritePipeWireConfig() const;

  std::string dir_;
  std::string socket_;
  test_support::Process daemon_;
};

}  // namespace audio_test
