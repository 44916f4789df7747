/*
 * Runs command-line audio tools on a file and turns their exit status and output into a verdict or
 * a length. The local Run merges both output streams, so the text in a verdict shows what the tool
 * complained of.
 */
#include "support/audio/file_checkers_helper.h"

#include <cstdlib>
#include <vector>

#include "support/Process.h"

namespace audio_test {
namespace {

// The command's standard output and error together, and its exit status.
std::pair<int, std::string> Run(const std::vector<std::string>& args) {
  test_support::Command command;
  command.args = args;
  command.err = test_support::Stream::ToOutput();
  const test_support::Result result = test_support::Run(command);
  // The status -1 makes the callers' comparison with 0 fail when the tool can't be started.
  if (!result.started) return {-1, "cannot run " + args[0] + ": " + result.err};
  return {result.ExitCode(), result.out};
}

std::string Extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? "" : path.substr(dot + 1);
}

}  // namespace

// ffmpeg can report decoding errors and still exit with 0, so any output at error level counts as
// a failure too.
CheckerVerdict FfmpegDecodesCleanly(const std::string& path) {
  const auto [status, said] = Run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
  return {status == 0 && said.empty(), said};
}

// The extension is compared as written, lower case; a file with any other extension is accepted
// unchecked.
CheckerVerdict FormatCheckerAccepts(const std::string& path) {
  const std::string ext = Extension(path);
  if (ext == "mp3") {
    const auto [status, said] = Run({"mp3val", path});
    return {status == 0 && said.find("WARNING") == std::string::npos && said.find("ERROR") == std::string::npos, said};
  }
  if (ext == "ogg") {
    const auto [status, said] = Run({"ogginfo", path});
    return {status == 0 && said.find("WARNING") == std::string::npos, said};
  }
  if (ext == "flac") {
    const auto [status, said] = Run({"flac", "-t", "-s", path});
    return {status == 0, said};
  }
  return {true, "no checker of its own"};
}

double MediaInfoSeconds(const std::string& path) {
  const auto [status, said] = Run({"mediainfo", "--Inform=General;%Duration%", path});
  if (status != 0) return -1;
  char* end = nullptr;
  const double ms = std::strtod(said.c_str(), &end);
  // An output without a number leaves end at the start and gives -1; "2500" gives 2.5.
  return end == said.c_str() ? -1 : ms / 1000.0;
}

}  // namespace audio_test
