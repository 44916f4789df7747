// A PulseAudio server of the test's own (a daemon, or on PipeWire a second
// PulseAudio server process of the running session), on a socket of its own, that the
// test can kill and start again on the same socket (as a desktop restarts
// its sound server), with a null source "lossy_mic" and a null sink
// "lossy_speakers".
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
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
  std::unique_ptr<test_support::TonePlayer> PlayTone(const std::string& sink, double frequency, double amplitude,
                                                     const test_support::TonePlayer::Buffer& buffer = {});
  // The server PlayTone plays through, for a capture of what the sink
  // played that goes on while this one is held up where it can (empty:
  // PULSE_SERVER's, this one).
  std::string PlayerServer() const { return ServerIsPipeWireSession() ? sessionServer_ : ""; }

 private:
  void WritePipeWireConfig() const;
  bool ServerIsPipeWireSession() const;

  std::string dir_;
  std::string socket_;
  std::string sessionServer_;
  test_support::Process daemon_;
};

// A suite of tests whose recordings talk to a server of the suite's own
// (above), which a test holds up (SIGSTOP) as a loaded machine or a
// debugger does, without holding up any other test: made before anything
// in the process talks to a server, started (again) before each test, and
// going on after each whatever the test left it in.
template <class Base = ::testing::Test>
class OnOwnDaemon : public Base {
 protected:
  static void SetUpTestSuite() {
    daemon_ = new OwnPulseDaemon();
    setenv("PULSE_SERVER", daemon_->Server().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete daemon_;
    daemon_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(daemon_->Start()) << "could not start a sound server for the test";
    Base::SetUp();
  }
  void TearDown() override {
    GoOn();
    Base::TearDown();
  }
  static OwnPulseDaemon& Daemon() { return *daemon_; }
  // Holds the server up, and lets it go on; each true once signalled
  // (false with no server running: no signal goes to a group).
  static bool HoldUp() { return Signal(SIGSTOP); }
  static bool GoOn() { return Signal(SIGCONT); }

 private:
  static bool Signal(int signal) {
    const pid_t pid = daemon_ ? daemon_->Pid() : -1;
    return pid > 0 && kill(pid, signal) == 0;
  }
  inline static OwnPulseDaemon* daemon_ = nullptr;
};

}  // namespace audio_test
