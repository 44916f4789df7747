/*
 * Checks the program's table of writable formats against a hand-written list, in both directions.
 * The first loop looks up each expected extension and compares the row's label and quality
 * choices; the second looks for writable rows that the list lacks. Mismatches are recorded with
 * ADD_FAILURE, which doesn't stop the function, so one run reports them all and the caller still
 * gets a list.
 */
#include "written_formats_helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "base/CodePage.h"

namespace audio_test {

namespace {

struct Expected {
  const char* extension;
  double quality;
  const char* codec;
  int rate;
  int channels;
  // Rows that give five values take this default; only amr gives a sixth, 0.012.
  double blur = 0.004;
};

// The speech codec takes 8000 Hz mono only, and builds a tone up over its
// first 10 ms; every other format keeps the source's rate and channels.
constexpr Expected kExpected[] = {
    {"mp3", 128, "mp3", 44100, 2},   {"wav", 0, "pcm_s16le", 44100, 2}, {"ogg", 6, "vorbis", 44100, 2},
    {"flac", 8, "flac", 44100, 2},   {"mp2", 128, "mp2", 44100, 2},     {"m4a", 128, "aac", 44100, 2},
    {"m4r", 128, "aac", 44100, 2},   {"ac3", 192, "ac3", 44100, 2},     {"amr", 12.2, "amr_nb", 8000, 1, 0.012},
    {"wma", 128, "wmav2", 44100, 2},
};

}  // namespace

std::vector<WrittenFormat> WrittenFormats() {
  std::vector<WrittenFormat> out;
  std::set<std::string> expected;
  for (const Expected& e : kExpected) {
    // Recorded before the checks, so a format that fails them isn't also reported below as having
    // no expectations.
    expected.insert(e.extension);
    const CAudioFormat row = FindFormatByExt(Utf8ToWide(e.extension).c_str());
    if (!row.writable) {
      ADD_FAILURE() << e.extension << " is not a writable format of the program's table";
      // A row that isn't writable is left out of the result; the later mismatches keep theirs.
      continue;
    }
    // The user picks a format by its label: it names the files it writes.
    std::string label = e.extension;
    // "mp3" becomes "MP3". The unsigned char cast matters because toupper is undefined for
    // negative values other than EOF.
    for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (WideToUtf8(row.label.c_str()) != label)
      ADD_FAILURE() << "the format shown as " << WideToUtf8(row.label.c_str()) << " writes ." << e.extension
                    << " files";
    const std::vector<double> choices = GetOptionValues(row);
    // The comparison is exact, so 12.2 must be the very same double in the row's choices.
    if (std::find(choices.begin(), choices.end(), e.quality) == choices.end())
      ADD_FAILURE() << e.extension << ": quality " << e.quality << " is not among the format's choices";
    out.push_back({row, e.quality, e.codec, e.rate, e.channels, e.blur});
  }
  for (const CAudioFormat& row : GetOutputFormats())
    if (!expected.count(WideToUtf8(row.extension.c_str())))
      ADD_FAILURE() << "the writable format " << WideToUtf8(row.extension.c_str()) << " has no expectations here";
  return out;
}

std::set<std::string> WritableExtensions() {
  std::set<std::string> writable;
  for (const CAudioFormat& row : GetOutputFormats()) writable.insert(WideToUtf8(row.extension.c_str()));
  return writable;
}

}  // namespace audio_test
