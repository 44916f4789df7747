#include "recording_copies_helper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio/OutputFile.h"
#include "base/CodePage.h"
#include "recorder-api/ArgOutput.h"
#include "tone_writer_helper.h"

namespace fs = std::filesystem;

namespace audio_test {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A recording as the program's writer makes it: finished, or as a kill
// leaves it (a copy taken while it is written).
void MakeRecording(const std::string& path, const RecordingFormat& format, double seconds, bool finished) {
  const std::string writing = path + ".writing." + format.extension;
  CArgOutput settings;
  settings.output_format = format.id;
  settings.output_quality = format.quality;
  settings.output_file = Utf8ToWide(finished ? path : writing);
  COutputFile file;
  ASSERT_EQ(file.OpenForRecord(settings), 0) << WideToUtf8(file.GetLastText());
  audio_test::WriteTone(file, seconds);
  ASSERT_EQ(file.HandToFile(), 0);
  if (!finished) fs::copy_file(writing, path, fs::copy_options::overwrite_existing);
  ASSERT_EQ(file.Close(), 0) << WideToUtf8(file.GetLastText());
  if (!finished) fs::remove(writing);
}

}  // namespace audio_test
