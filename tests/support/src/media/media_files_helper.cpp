/*
 * Makes and inspects media files for tests by running ffmpeg and ffprobe and parsing what they
 * print. Output() passes on the text without the exit status, so the functions built on it show a
 * failed run only as missing facts, sums or colours. Temporary folders are noted in one list and
 * removed together at exit.
 */
#include "support/media/media_files_helper.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/Process.h"

namespace mctest {

namespace {

// What ffmpeg or ffprobe writes on its standard output.
std::string Output(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> command = {program};
  command.insert(command.end(), args.begin(), args.end());
  return test_support::Run(command).out;
}

}  // namespace

namespace {

// Folders made for a test run are removed when the test program ends.
struct TempDirs {
  std::vector<std::string> made;
  ~TempDirs() {
    std::error_code ignored;
    // The error code keeps a failed removal from throwing in the destructor, and the loop goes on
    // to the next folder.
    for (const auto& dir : made) std::filesystem::remove_all(dir, ignored);
  }
};
TempDirs gTempDirs;

}  // namespace

std::string MakeTempDir(const std::string& name) {
  const char* base = std::getenv("TMPDIR");
  std::string root = base && *base ? base : "/tmp";
  std::string pattern = root + "/mc-" + name + "-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy. With
  // TMPDIR unset and the name "cut", the folder is "/tmp/mc-cut-" and six characters.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  const char* made = mkdtemp(buf.data());
  if (made == nullptr) return std::string();
  gTempDirs.made.push_back(made);
  return made;
}

bool Ffmpeg(const std::vector<std::string>& args) {
  // Nothing may wait for a keyboard: -nostdin leaves the test's input alone, and -y overwrites an
  // existing file without asking.
  std::vector<std::string> command = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  command.insert(command.end(), args.begin(), args.end());
  return test_support::Run(command).Succeeded();
}

std::map<std::string, std::string> Probe(const std::string& path) {
  std::map<std::string, std::string> facts;
  // The flat form gives one fact a line, such as streams.stream.0.codec_name="mp3"; the part
  // before the first '=' becomes the key.
  const std::string out = Output("ffprobe", {"-v", "error", "-show_format", "-show_streams", "-of", "flat", path});
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    // Only the outer quotes go; escapes inside the text stay as printed.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    facts[line.substr(0, eq)] = value;
  }
  return facts;
}

std::vector<std::string> AudioPacketSums(const std::string& path) {
  // With -c copy the packets are hashed as stored, not decoded, so equal lists mean the same
  // encoded audio even in different containers.
  const std::string out =
      Output("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-c", "copy", "-f", "framemd5", "-"});
  std::vector<std::string> sums;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    // stream, dts, pts, duration, size, hash: keep size and hash.
    std::vector<std::string> fields;
    std::istringstream f(line);
    std::string field;
    while (std::getline(f, field, ',')) fields.push_back(field);
    // Timestamps are left out so that audio moved in time still matches. The padding spaces stay
    // in, which is fine for comparing sums with each other.
    if (fields.size() >= 6) sums.push_back(fields[4] + fields[5]);
  }
  return sums;
}

bool DecodesCleanly(const std::string& path) {
  const test_support::Result run =
      test_support::Run({"ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", path, "-f", "null", "-"});
  // ffmpeg can report an error and still exit with 0, so its silence is required too.
  return run.Succeeded() && run.out.empty() && run.err.empty();
}

std::vector<int> RgbAt(const std::string& path, double seconds, const std::string& crop) {
  std::ostringstream at;
  at << seconds;
  // Scaling to 1x1 by area averages the frame, or the cropped part of it, into a single pixel of
  // three bytes. `crop` is in ffmpeg's own form, such as "100:50:0:0" for width, height, x and y.
  const std::string rgb = Output("ffmpeg", {"-nostdin", "-v", "error", "-ss", at.str(), "-i", path, "-frames:v", "1",
                                            "-vf", (crop.empty() ? "" : "crop=" + crop + ",") + "scale=1:1:flags=area",
                                            "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  // A time past the end yields no frame and so no bytes.
  if (rgb.size() < 3) return {-1, -1, -1};
  // Without the unsigned cast a byte of 255 could become -1, which ColorAt takes for no frame.
  return {static_cast<unsigned char>(rgb[0]), static_cast<unsigned char>(rgb[1]), static_cast<unsigned char>(rgb[2])};
}

std::string ColorAt(const std::string& path, double seconds) {
  const std::vector<int> rgb = RgbAt(path, seconds);
  if (rgb[0] < 0) return "none";
  const int r = rgb[0], g = rgb[1], b = rgb[2];
  // Values from 85 to 170 are neither high nor low, so (200, 100, 20) is "other", as are clear
  // mixtures such as yellow.
  auto high = [](int v) { return v > 170; };
  auto low = [](int v) { return v < 85; };
  if (high(r) && low(g) && low(b)) return "red";
  if (low(r) && high(g) && low(b)) return "green";
  if (low(r) && low(g) && high(b)) return "blue";
  if (low(r) && low(g) && low(b)) return "black";
  if (high(r) && high(g) && high(b)) return "white";
  return "other";
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // True for a folder as well; a link whose target is gone counts as missing.
  return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  // A folder that can't be opened gives the same empty list as an empty one. Names come in the
  // directory's order, unsorted.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

std::string ReadFile(const std::string& path) {
  // A file that can't be opened reads as an empty string, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const std::vector<OutputFormat>& TenFormats() {
  // The m4r entry names its container because ffmpeg doesn't know that extension; the amr entry
  // sets 8000 Hz mono, the only input its encoder takes.
  static const std::vector<OutputFormat> formats = {
      {"mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}},
      {"wav", {"-c:a", "pcm_s16le"}},
      {"ogg", {"-c:a", "libvorbis", "-q:a", "3"}},
      {"flac", {"-c:a", "flac"}},
      {"mp2", {"-c:a", "mp2", "-b:a", "192k"}},
      {"m4a", {"-c:a", "aac", "-b:a", "128k"}},
      {"m4r", {"-c:a", "aac", "-b:a", "128k", "-f", "ipod"}},
      {"ac3", {"-c:a", "ac3", "-b:a", "192k"}},
      {"amr", {"-c:a", "libopencore_amrnb", "-ar", "8000", "-ac", "1", "-b:a", "12.2k"}},
      {"wma", {"-c:a", "wmav2", "-b:a", "128k"}},
  };
  return formats;
}

std::string MakeTaggedAudio(const std::string& dir, const OutputFormat& format, double seconds) {
  const std::string path = dir + "/tone." + format.ext;
  std::ostringstream tone;
  tone << "sine=frequency=440:sample_rate=44100:duration=" << seconds;
  std::vector<std::string> args = {"-f", "lavfi", "-i", tone.str(), "-ac", "2"};
  // The format's options follow "-ac 2" so that they win: amr's later "-ac 1" makes that file
  // mono.
  args.insert(args.end(), format.args.begin(), format.args.end());
  args.insert(args.end(), {"-metadata", "title=Song", "-metadata", "artist=Singer", "-metadata", "album=Record",
                           "-metadata", "genre=Pop", "-metadata", "date=2019", path});
  // An empty path tells the caller that encoding failed, for example when this ffmpeg lacks the
  // encoder.
  return Ffmpeg(args) ? path : std::string();
}

}  // namespace mctest
