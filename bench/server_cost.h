// What a sound server's processes spend over a stretch of time: processor
// time and wake-ups (every wait of one of their threads ends in one), read
// from /proc, for the processes of the server at PULSE_SERVER.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct Cost {
  double cpuPercent = 0;
  double wakeupsPerSecond = 0;
  bool known = true;  // false when a process ended while measured

  double CpuSecondsPerMinute() const { return cpuPercent * 0.6; }
};

// The client's processes and the server's, over the same `seconds`.
std::pair<Cost, Cost> MeasureBoth(const std::vector<pid_t>& client, const std::vector<pid_t>& server, double seconds);

// "0.84 cpu s/min (1.40 %), 77.0 wake-ups/s"
std::string CostText(const Cost& cost);

// `pactl <args>`, its output trimmed; empty when it failed.
std::string Pactl(const std::vector<std::string>& args);
bool OnPipeWire();
// The server at PULSE_SERVER, and on PipeWire the session's daemon and its
// session manager too; `names` says which they are.
std::vector<pid_t> ServerPids(bool pipeWire, std::string& names);
// Channels and rate of `sink` as the server lists it.
bool SinkSpec(const std::string& sink, int& channels, int& rate);
// How many captures the server lists on `source`.
int CapturesOf(const std::string& source);
double LoadAverage();

// Runs this bench again as `<bench> measure <seconds>` on a private server
// of each kind (PulseAudio, then PipeWire), as the tests start one, each
// within `limit`; its output goes to ours. Nonzero when a run failed.
int MeasureOnBothServers(const char* bench, double seconds, std::chrono::seconds limit);
