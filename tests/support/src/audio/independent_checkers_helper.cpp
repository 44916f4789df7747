/*
 * Puts one file through ffmpeg, its format's checker and mediainfo, and accepts it only if none
 * objects; all three run even after a failure, so the report is complete.
 */
#include "support/audio/independent_checkers_helper.h"

#include "support/audio/file_checkers_helper.h"

namespace audio_test {

ToolsVerdict CheckWithIndependentTools(const std::string& path) {
  ToolsVerdict verdict;
  bool ok = true;
  auto note = [&](const std::string& tool, const CheckerVerdict& check) {
    if (check.ok) return;
    ok = false;
    verdict.report += tool + ":\n" + check.said + "\n";
  };
  // Any error a strict decode meets: a cut frame, a damaged packet.
  note("ffmpeg -v error", FfmpegDecodesCleanly(path));
  note("the format's own checker", FormatCheckerAccepts(path));
  verdict.mediainfoSeconds = MediaInfoSeconds(path);
  // Catches both the -1 of a failed query and a length of 0.
  if (verdict.mediainfoSeconds <= 0) {
    ok = false;
    verdict.report += "mediainfo: no length\n";
  }
  verdict.accepted = ok;
  return verdict;
}

}  // namespace audio_test
