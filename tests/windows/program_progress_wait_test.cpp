// The wait the program's own tests make for its progress (its window up, a
// file made): bounded by the program standing still or ending, not by a
// fixed time, and failing with what it waited for and why it stopped.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "program_process.h"

namespace {

using namespace program_process;
using Clock = std::chrono::steady_clock;

Program Shell(const std::string& script) { return Program("/bin/sh", {"-c", script}, {}); }

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Busy past a stand-still bound many times over: the wait goes on for as
// long as the program works, and ends when what it waited for comes.
TEST(ProgressWait, AProgramThatWorksIsWaitedForPastTheStandStillBound) {
  Program busy = Shell("while :; do :; done");
  ASSERT_TRUE(busy.Started());
  const Clock::time_point start = Clock::now();
  const ::testing::AssertionResult waited = WaitOnProgress(
      busy, [&] { return SecondsSince(start) > 3; }, "three seconds", 500);
  EXPECT_TRUE(waited) << waited.message();
}

// A program that stands still (stopped, as a hang looks from outside) is
// given up on once it has for the bound, and the failure says so.
TEST(ProgressWait, AProgramThatStandsStillFailsTheWaitNamingWhatItWaitedFor) {
  Program still = Shell("sleep 100");
  ASSERT_TRUE(still.Started());
  still.Signal(SIGSTOP);
  const Clock::time_point start = Clock::now();
  const ::testing::AssertionResult waited = WaitOnProgress(
      still, [] { return false; }, "a window that never comes", 1000);
  still.Signal(SIGCONT);
  EXPECT_FALSE(waited);
  EXPECT_LT(SecondsSince(start), 30);
  const std::string message = waited.message();
  EXPECT_NE(message.find("a window that never comes"), std::string::npos) << message;
  EXPECT_NE(message.find("stood still"), std::string::npos) << message;
}

// One that ends first fails the wait at once, with how it ended.
TEST(ProgressWait, AProgramThatEndsFailsTheWaitWithHowItEnded) {
  Program ends = Shell("exit 3");
  ASSERT_TRUE(ends.Started());
  const ::testing::AssertionResult waited = WaitOnProgress(
      ends, [] { return false; }, "the main window to show");
  EXPECT_FALSE(waited);
  const std::string message = waited.message();
  EXPECT_NE(message.find("the main window to show"), std::string::npos) << message;
  EXPECT_NE(message.find("ended first"), std::string::npos) << message;
  EXPECT_NE(message.find(ends.HowItEnded()), std::string::npos) << message;
}

}  // namespace
