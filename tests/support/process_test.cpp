// The runner every test starts other programs with: arguments reach the
// program untouched, what it writes comes back, it ends when told.
#include "support/Process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

using namespace std::chrono_literals;
using test_support::Command;
using test_support::Process;
using test_support::Shell;
using test_support::Stream;

namespace {

// The steady clock keeps these limits right even when the system time is set while a test runs.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(ProcessRun, ArgumentsReachTheProgramUntouched) {
  // What a shell would split, expand or run.
  const std::vector<std::string> awkward = {"two words", "it's", "\"quoted\"", "$HOME",      "`id`", "$(id)",
                                            "; false",   "",     "*",          "录音 1.mp3", "a\nb", "-n"};
  for (const std::string& arg : awkward) {
    // printf repeats its format for leftover arguments, so "two words" split in two would come
    // back as "[two][words]".
    const auto result = test_support::Run({"printf", "[%s]", arg});
    ASSERT_TRUE(result.Succeeded()) << result.Explain();
    EXPECT_EQ(result.out, "[" + arg + "]");
  }
}

TEST(ProcessRun, ShellScriptsTakeTheirArgumentsAsParameters) {
  const std::string path = "a folder/it's $HOME; `id`.mp3";
  // The format is repeated for the second parameter, giving the path, "|", "x2x" and "|"; tr then
  // deletes every x, which the path does not contain, and leaves "2". The pipe proves that a shell
  // ran the script, while $HOME and `id` stay as they are because the shell does not expand a
  // parameter's value again.
  const auto result = test_support::Run(Shell("printf '%s|' \"$1\" \"$2\" | tr -d x", {path, "x2x"}));
  ASSERT_TRUE(result.Succeeded()) << result.Explain();
  EXPECT_EQ(result.out, "a folder/it's $HOME; `id`.mp3|2|");
}

TEST(ProcessRun, KeepsOutputErrorAndHowItEnded) {
  // A program that starts and then fails is still started; only Succeeded turns false. Both
  // streams are piped by Run, so the two texts stay apart.
  auto result = test_support::Run(Shell("echo out; echo err >&2; exit 3"));
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.Succeeded());
  EXPECT_EQ(result.ExitCode(), 3);
  EXPECT_EQ(result.Signal(), 0);
  EXPECT_EQ(result.out, "out\n");
  EXPECT_EQ(result.err, "err\n");
  EXPECT_EQ(result.Describe(), "exit code 3");

  Command merged = Shell("echo out; echo err >&2");
  // Both streams now share one pipe, which keeps the order of writing. No pipe is left for the
  // error stream, so result.err stays empty.
  merged.err = Stream::ToOutput();
  result = test_support::Run(merged);
  EXPECT_EQ(result.out, "out\nerr\n");
  EXPECT_EQ(result.err, "");

  // $$ is the shell's own process id, so the script ends itself by signal. Such an ending has no
  // exit code, which ExitCode reports as -1.
  result = test_support::Run(Shell("kill -9 $$"));
  EXPECT_EQ(result.Signal(), SIGKILL);
  EXPECT_EQ(result.ExitCode(), -1);
  EXPECT_EQ(result.Describe(), "killed by signal 9");
}

// Each child's own usage, not the runner's nor its children's together: a
// small program run after a large one reports its own small peak.
TEST(ProcessRun, ReportsEachChildsOwnResourceUsage) {
  // The string doubles from 1 character until it holds 2^26 = 67108864 of them, 64 MiB after 26
  // doublings. The lower limit of 60 MiB leaves a little room in how the peak is measured.
  const std::string doubling = "BEGIN { s = \"x\"; while (length(s) < 2 ^ 26) s = s s; print length(s) }";
  // The sleep must stay behind the awk rows: a peak carried over from the 64 MiB string would
  // break its limit of 30 MiB. Sleeping gives up the processor of its own accord, hence at least
  // one voluntary switch.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    double minCpu, minMiB, maxMiB;
    long minSwitches;
  } cases[] = {
      {"a 64 MiB string", {"awk", doubling}, 0, 60, 1e9, 0},
      {"a counting loop", {"awk", "BEGIN { for (i = 0; i < 4000000; ++i) n += i; print n }"}, 0.05, 0, 1e9, 0},
      {"a sleep", {"sleep", "0.1"}, 0, 0, 30, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = test_support::Run(c.args);
    ASSERT_TRUE(result.Succeeded()) << result.Explain();
    ASSERT_TRUE(result.usage.known);
    EXPECT_GE(result.usage.cpuSeconds, c.minCpu);
    EXPECT_GE(result.usage.peakMiB, c.minMiB);
    EXPECT_LE(result.usage.peakMiB, c.maxMiB);
    EXPECT_GE(result.usage.voluntarySwitches, c.minSwitches);
  }
  // The same figures have to arrive without Run, through a Process that is simply waited for.
  Process background(Command({"sleep", "0.1"}));
  ASSERT_TRUE(background.Started());
  EXPECT_TRUE(background.Wait().usage.known);
}

TEST(ProcessRun, FeedsInputLargerThanAPipeHolds) {
  // cat writes back while it is still being fed: neither side may block.
  std::string input;
  // This makes at least 1 MiB, far more than the 64 KiB a Linux pipe holds by default. Counting
  // upwards makes a lost or swapped piece show in the comparison.
  for (int i = 0; input.size() < (1 << 20); ++i) input += std::to_string(i) + "\n";
  Command cat;
  cat.args = {"cat"};
  const auto result = test_support::Run(cat, input);
  ASSERT_TRUE(result.Succeeded()) << result.Explain();
  EXPECT_EQ(result.out, input);
  // Without input: nothing to read, not this process's terminal.
  EXPECT_EQ(test_support::Run({"cat"}, 10s).out, "");
  // A program that leaves its input unread ends the run, not this process
  // (a write to a pipe nobody reads raises SIGPIPE).
  const auto deaf = test_support::Run(Shell("exit 4"), input);
  // The failed write only ends the feeding; the exit status is still collected afterwards.
  EXPECT_EQ(deaf.ExitCode(), 4);
}

TEST(ProcessRun, EnvironmentAndWorkingFolder) {
  // Set in this process so that the child would inherit it if the unset list did nothing. In the
  // script, ${QV_RUNNER_GONE-unset} prints "unset" only for a variable that does not exist, not
  // for an empty one.
  setenv("QV_RUNNER_GONE", "here", 1);
  Command command = Shell("printf '%s|%s|%s|' \"$QV_RUNNER_ADDED\" \"${QV_RUNNER_GONE-unset}\" \"$PATH\"; pwd");
  command.environment = {{"QV_RUNNER_ADDED", "a b'c"}};
  command.unset = {"QV_RUNNER_GONE"};
  // Links are resolved first, so that a temporary folder reached through a link still compares
  // equal to what pwd prints.
  const std::string folder = std::filesystem::canonical(std::filesystem::temp_directory_path());
  command.directory = folder;
  const auto result = test_support::Run(command);
  ASSERT_TRUE(result.Succeeded()) << result.Explain();
  EXPECT_EQ(result.out, "a b'c|unset|" + std::string(getenv("PATH")) + "|" + folder + "\n");
  unsetenv("QV_RUNNER_GONE");
}

TEST(ProcessRun, TimeLimitKills) {
  const auto start = std::chrono::steady_clock::now();
  // The 30 s checked below lie far above the 300 ms limit and far below the 60 s sleep, so a slow
  // machine passes and a sleep left to finish does not. Run sends no SIGTERM first, hence SIGKILL.
  const auto result = test_support::Run({"sleep", "60"}, 300ms);
  EXPECT_LT(SecondsSince(start), 30);
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.Signal(), SIGKILL);
  EXPECT_FALSE(result.Succeeded());
}

TEST(ProcessRun, EndsWithTheProgramThoughAChildKeepsItsOutput) {
  // The background sleep holds standard output open long after the script.
  const auto start = std::chrono::steady_clock::now();
  // Waiting for the output to close would last until the 50 s limit, past the 30 s checked and
  // with timedOut set.
  const auto result = test_support::Run(Shell("sleep 60 & echo done"), {}, 50s);
  EXPECT_LT(SecondsSince(start), 30);
  EXPECT_FALSE(result.timedOut);
  EXPECT_TRUE(result.Succeeded()) << result.Explain();
  EXPECT_EQ(result.out, "done\n");
}

TEST(ProcessRun, SaysWhyAProgramDidNotStart) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // Each row fails at another point: the search on PATH, exec on a missing file, exec on a file
  // without execute permission, and the check for an empty argument list.
  const Case cases[] = {
      {{"qv-no-such-program"}, "qv-no-such-program: not found on PATH"},
      {{"/nonexistent/program"}, "No such file or directory"},
      {{"/etc/passwd"}, "Permission denied"},
      {{}, "no program named"},
  };
  for (const Case& c : cases) {
    const auto result = test_support::Run(c.args);
    EXPECT_FALSE(result.started);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_NE(result.Explain().find("did not start"), std::string::npos);
  }
  // The shell itself exists here; it is the change of folder in the child that fails, and that too
  // counts as not started.
  Command elsewhere = Shell("true");
  elsewhere.directory = "/nonexistent/folder";
  EXPECT_FALSE(test_support::Run(elsewhere).started);
}

TEST(ProcessBackground, StopsGentlyThenFirmly) {
  Process sleeper(Command{{"sleep", "60"}});
  ASSERT_TRUE(sleeper.Started()) << sleeper.Error();
  EXPECT_TRUE(sleeper.Alive());
  // Running out of time in Wait only reports false; the program goes on, which is why Stop still
  // finds it.
  EXPECT_FALSE(sleeper.Wait(100ms));
  sleeper.Stop();
  EXPECT_FALSE(sleeper.Alive());
  EXPECT_EQ(sleeper.HowItEnded().Signal(), SIGTERM);

  // One that shrugs off SIGTERM is killed once the grace is up.
  Command stubborn = Shell("trap '' TERM; echo ready; while :; do sleep 1; done");
  // The pipe lets the test wait for "ready", printed after the trap is set. A SIGTERM sent before
  // that would end the script and the final signal would not be SIGKILL.
  stubborn.out = Stream::Pipe();
  Process deaf(stubborn);
  std::string line;
  ASSERT_TRUE(deaf.ReadLine(line)) << deaf.Error();
  EXPECT_EQ(line, "ready");
  const auto start = std::chrono::steady_clock::now();
  deaf.Stop(500ms);
  EXPECT_LT(SecondsSince(start), 20);
  EXPECT_EQ(deaf.HowItEnded().Signal(), SIGKILL);
}

TEST(ProcessBackground, TalksThroughPipesAndHandedDescriptors) {
  Command upper = Shell("tr a-z A-Z");
  upper.in = Stream::Pipe();
  upper.out = Stream::Pipe();
  Process process(upper);
  ASSERT_TRUE(process.Write("first\nsecond"));
  // tr ends only at the end of its input and may hold its output back until then, so the lines are
  // read after this.
  process.CloseInput();
  std::string line;
  ASSERT_TRUE(process.ReadLine(line));
  EXPECT_EQ(line, "FIRST");
  ASSERT_TRUE(process.ReadLine(line));
  // "second" was sent without a newline. ReadLine hands out such a last piece once the output
  // ends, and the next call returns false.
  EXPECT_EQ(line, "SECOND");
  EXPECT_FALSE(process.ReadLine(line, 2s));
  EXPECT_TRUE(process.Wait().Succeeded());

  // A server that reports on descriptor 3, as Xvfb -displayfd 3 does.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  Command server = Shell("echo :42 >&3");
  // Each pair is the descriptor here and the number it gets in the child.
  server.passFds = {{report[1], 3}};
  Process reporter(server);
  // With this copy open, the read below would wait forever for a child that ended without writing.
  close(report[1]);
  char text[16] = {};
  // ":42" and its newline are 4 bytes. The buffer starts zeroed and its last byte is never read
  // into, so the text stays terminated.
  EXPECT_EQ(read(report[0], text, sizeof text - 1), 4);
  EXPECT_STREQ(text, ":42\n");
  close(report[0]);
  EXPECT_TRUE(reporter.Wait().Succeeded());
}

TEST(ProcessBackground, WritesItsStreamsToFiles) {
  const std::string log = std::filesystem::temp_directory_path() / "qv-runner-log.txt";
  Command command = Shell("echo to log >&2");
  command.err = Stream::File(log);
  Process process(command);
  EXPECT_TRUE(process.Wait().Succeeded());
  // Read only after Wait has returned, when the script has written all it will.
  const auto result = test_support::Run({"cat", log});
  EXPECT_EQ(result.out, "to log\n");
  std::filesystem::remove(log);
}
