/*
 * Judges audio files by running command-line tools on them through the shell. Each check quotes
 * the path, hands the command to Run, and turns exit status and text into a verdict or a length. A
 * tool that is not installed gives a nonzero status and so a failed check, not a skipped one.
 */
#include "file_checkers_helper.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace audio_test {
namespace {

// The command's standard output and error together, and its exit status.
std::pair<int, std::string> Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {-1, "cannot run " + command};
  std::array<char, 4096> chunk{};
  size_t n;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), n);
  // pclose returns a wait status, which must be decoded; an end by signal becomes -1.
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string Extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? "" : path.substr(dot + 1);
}

}  // namespace

// At this log level ffmpeg prints only errors, so any text fails the file even with status 0.
CheckerVerdict FfmpegDecodesCleanly(const std::string& path) {
  const auto [status, said] = Run("ffmpeg -nostdin -v error -i " + Quoted(path) + " -f null -");
  return {status == 0 && said.empty(), said};
}

CheckerVerdict FormatCheckerAccepts(const std::string& path) {
  const std::string ext = Extension(path);
  if (ext == "mp3") {
    const auto [status, said] = Run("mp3val " + Quoted(path));
    return {status == 0 && said.find("WARNING") == std::string::npos && said.find("ERROR") == std::string::npos, said};
  }
  if (ext == "ogg") {
    const auto [status, said] = Run("ogginfo " + Quoted(path));
    return {status == 0 && said.find("WARNING") == std::string::npos, said};
  }
  if (ext == "flac") {
    const auto [status, said] = Run("flac -t -s " + Quoted(path));
    return {status == 0, said};
  }
  return {true, "no checker of its own"};
}

// Converts milliseconds, so "1500" gives 1.5. A failed run or text without a leading number gives
// -1.
double MediaInfoSeconds(const std::string& path) {
  const auto [status, said] = Run("mediainfo --Inform='General;%Duration%' " + Quoted(path));
  if (status != 0) return -1;
  char* end = nullptr;
  const double ms = std::strtod(said.c_str(), &end);
  return end == said.c_str() ? -1 : ms / 1000.0;
}

}  // namespace audio_test
