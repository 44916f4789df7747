/*
 * Finds recordings that were cut off before their format's closing data was written, and tells
 * them from other programs' files by marks in their bytes. UnfinishedRecordingsIn runs three
 * passes: a scan of the folders for candidates, a question whether somebody still writes them, and
 * a second look at those nobody writes. The second look has to come last, because a writer may
 * complete its file between the scan and the question. The checks open files read-only and judge
 * by extension and content; what is left out after looking unfinished is reported as debug text.
 */
#include "logic/UnfinishedRecordings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "base/CodePage.h"
#include "base/DebugStr.h"
#include "logic/FileWriters.h"
#include "logic/OwnRecordings.h"
#include "logic/RecordingJournal.h"

namespace unfinished_recordings {

// The regular files this process holds open (RecordingFileIdentity): a
// file being written by this run is never taken for one an earlier run
// left.
std::vector<std::string> FilesHeldOpen() {
  std::vector<std::string> held;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return held;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // "." and ".." give no number and are skipped, and so is the descriptor opendir itself uses
    // for this listing.
    if (end == entry->d_name || *end != '\0' || fd == ::dirfd(dir)) continue;
    // Pipes, sockets and devices give an empty identity, so only regular files enter the list.
    std::string identity = RecordingFileIdentity(static_cast<int>(fd));
    if (!identity.empty()) held.push_back(std::move(identity));
  }
  ::closedir(dir);
  return held;
}

uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint32_t Be32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         static_cast<uint32_t>(p[3]);
}

// The result is cut to what was really read: shorter near the end of the file, empty on an error.
// Callers must check its size before they index into it.
std::vector<unsigned char> ReadAt(int fd, off_t at, size_t count) {
  std::vector<unsigned char> bytes(count);
  const ssize_t got = ::pread(fd, bytes.data(), count, at);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

// Sixteen bytes cover the RIFF or RF64 tag, the size at 4, "WAVE" at 8 and the first chunk's name
// at 12.
bool WavUnfinished(const std::vector<unsigned char>& head) {
  if (head.size() < 16 || std::memcmp(head.data() + 8, "WAVE", 4) != 0) return false;
  // RF64 keeps its sizes in the ds64 chunk; a JUNK chunk in its place was
  // never filled in.
  if (std::memcmp(head.data(), "RF64", 4) == 0) return std::memcmp(head.data() + 12, "JUNK", 4) == 0;
  // The size is known only once the file is complete; until then the field holds 0 or all ones as
  // a placeholder.
  const uint32_t riff = Le32(head.data() + 4);
  return std::memcmp(head.data(), "RIFF", 4) == 0 && (riff == 0 || riff == 0xFFFFFFFF);
}

// The first metadata block must be STREAMINFO (type 0 in the low seven bits of byte 4), whose body
// starts at byte 8. Its 36-bit sample total is the low half of byte 21 followed by bytes 22 to 25:
// F0 00 00 AC 44 gives 0xAC44, or 44100 samples, a finished file. Zero means the total was never
// filled in.
bool FlacUnfinished(const std::vector<unsigned char>& head) {
  if (head.size() < 26 || std::memcmp(head.data(), "fLaC", 4) != 0 || (head[4] & 0x7F) != 0) return false;
  uint64_t total = head[21] & 0x0F;
  for (int i = 22; i < 26; ++i) total = total << 8 | head[i];
  return total == 0;
}

bool Mp3Unfinished(int fd, const std::vector<unsigned char>& head) {
  // An ID3v2 tag stores its length in four bytes of seven bits each, leaving out its own 10-byte
  // header and the optional 10-byte footer (flag 0x10). Length bytes 00 00 02 01 mean 2 * 128 + 1
  // = 257, so the first frame starts at 267. Without a tag it starts at 0.
  size_t first = 0;
  if (head.size() >= 10 && std::memcmp(head.data(), "ID3", 3) == 0)
    first = 10 +
            (static_cast<size_t>(head[6] & 0x7F) << 21 | static_cast<size_t>(head[7] & 0x7F) << 14 |
             static_cast<size_t>(head[8] & 0x7F) << 7 | static_cast<size_t>(head[9] & 0x7F)) +
            ((head[5] & 0x10) ? 10 : 0);
  const std::vector<unsigned char> frame = ReadAt(fd, static_cast<off_t>(first), 64);
  if (frame.size() < 64 || frame[0] != 0xFF || (frame[1] & 0xE0) != 0xE0) return false;
  // The tag's distance from the frame start depends on MPEG version and channel mode, so it is
  // searched for. The bound keeps the name, the flags and the frame count (12 bytes) inside the
  // frame bytes read.
  for (size_t at = 4; at + 12 <= frame.size(); ++at) {
    if (std::memcmp(frame.data() + at, "Xing", 4) != 0 && std::memcmp(frame.data() + at, "Info", 4) != 0) continue;
    // Bit 0 of the flags says that a frame count follows; a count of 0 is one that was never
    // filled in.
    return (Be32(frame.data() + at + 4) & 1) && Be32(frame.data() + at + 8) == 0;
  }
  // With no such tag there is nothing to judge by, and the file counts as finished.
  return false;
}

bool OggUnfinished(int fd, off_t size) {
  // The last page starts within its largest size from the end.
  constexpr off_t kLargestPage = 27 + 255 + 255 * 255;
  const off_t from = std::max<off_t>(0, size - kLargestPage);
  const std::vector<unsigned char> tail = ReadAt(fd, from, static_cast<size_t>(size - from));
  // Searching backwards meets the last page first. The start leaves room for the version at +4 and
  // the flags at +5; as the index is unsigned, the loop must leave at 0 before the decrement.
  for (size_t at = tail.size() >= 6 ? tail.size() - 6 : 0;; --at) {
    if (tail.size() >= 6 && std::memcmp(tail.data() + at, "OggS", 4) == 0 && tail[at + 4] == 0)
      return (tail[at + 5] & 0x04) == 0;
    if (at == 0) break;
  }
  return false;
}

// Walks the top-level boxes by their lengths. A moof box means the file is still in fragments;
// otherwise it is unfinished when no moov was met, as with ftyp followed by an mdat that runs past
// the end.
bool Mp4Unfinished(int fd, off_t size) {
  bool movie = false;
  for (off_t at = 0; at + 8 <= size;) {
    const std::vector<unsigned char> box = ReadAt(fd, at, 16);
    if (box.size() < 8) break;
    uint64_t length = Be32(box.data());
    // A 32-bit length of 1 announces the real length as 64 bits after the box name.
    if (length == 1 && box.size() == 16)
      length = static_cast<uint64_t>(Be32(box.data() + 8)) << 32 | Be32(box.data() + 12);
    if (std::memcmp(box.data() + 4, "moof", 4) == 0) return true;  // still in fragments
    if (std::memcmp(box.data() + 4, "moov", 4) == 0) movie = true;
    if (length == 0) break;  // to the end of the file
    // A box cannot be shorter than its own 8-byte header, and a smaller step could keep the walk
    // from advancing.
    if (length < 8) return false;
    at += static_cast<off_t>(length);
  }
  return !movie;
}

// Searches raw bytes, since headers hold NULs that would end a C string search early.
bool Holds(const std::vector<unsigned char>& bytes, const char* text) {
  const size_t length = std::strlen(text);
  return std::search(bytes.begin(), bytes.end(), text, text + length) != bytes.end();
}

// The header of every file the recorder writes names FFmpeg's muxer
// ("Lavf..." in a WAV's LIST, an ID3 frame, a Vorbis comment, an mp4's
// tool atom) within its first kilobytes.
constexpr size_t kHeaderLook = 16 * 1024;

// A WAV of the recorder keeps room for RF64 sizes right after "WAVE": a
// JUNK chunk (ds64 once it is RF64) of at least 28 bytes.
bool OwnWav(const std::vector<unsigned char>& head) {
  if (head.size() < 20) return false;
  const bool reserve = std::memcmp(head.data() + 12, "JUNK", 4) == 0 || std::memcmp(head.data() + 12, "ds64", 4) == 0;
  // 28 bytes is the smallest ds64 body: three 64-bit sizes and a 32-bit table count.
  return reserve && Le32(head.data() + 16) >= 28;
}

// An ogg of the recorder is Vorbis in pages a tenth of a second long (its
// muxer's option; FFmpeg's own default is a second): the first page of
// audio ends within a quarter of a second of samples.
bool OwnOgg(const std::vector<unsigned char>& head) {
  uint32_t rate = 0;
  for (size_t at = 0; at + 27 <= head.size();) {
    if (std::memcmp(head.data() + at, "OggS", 4) != 0) return false;
    const size_t segments = head[at + 26];
    // Bytes that end within a page's segment table are accepted, as everything before them fitted.
    if (at + 27 + segments > head.size()) return true;  // the header alone so far
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += head[at + 27 + i];
    const size_t start = at + 27 + segments;
    if (at == 0) {
      // "\x01vorbis", version, channels, rate.
      if (start + 16 > head.size() || std::memcmp(head.data() + start, "\x01vorbis", 7) != 0) return false;
      rate = Le32(head.data() + start + 12);
    }
    uint64_t granule = 0;
    for (int i = 7; i >= 0; --i) granule = granule << 8 | head[at + 6 + static_cast<size_t>(i)];
    // Header pages carry position 0, and all ones means no packet ends on the page; both are
    // passed over. At 48000 Hz the limit is 12000 + 2048 = 14048: a first audio page ending at
    // 4800 passes, one ending at 48000 does not.
    if (granule != 0 && granule != ~uint64_t{0}) return rate > 0 && granule <= rate / 4 + 2048;
    at = start + body;
  }
  return true;  // no page of audio within the look: the header alone
}

// An m4a of the recorder is written in fragments: its index (moov) comes
// first, before any audio, and announces them (mvex).
bool OwnMp4(int fd, off_t size) {
  for (off_t at = 0; at + 8 <= size;) {
    const std::vector<unsigned char> box = ReadAt(fd, at, 8);
    if (box.size() < 8) return false;
    const uint64_t length = Be32(box.data());
    if (std::memcmp(box.data() + 4, "moov", 4) == 0) {
      const std::vector<unsigned char> movie =
          ReadAt(fd, at, static_cast<size_t>(std::min<uint64_t>(length, kHeaderLook)));
      return Holds(movie, "mvex") && Holds(movie, "Lavf");
    }
    // Only ftyp and free may precede the index; an mdat here means the audio came first.
    if (std::memcmp(box.data() + 4, "ftyp", 4) != 0 && std::memcmp(box.data() + 4, "free", 4) != 0) return false;
    if (length < 8) return false;
    at += static_cast<off_t>(length);
  }
  return false;
}

}  // namespace unfinished_recordings

bool WrittenByThisProgram(const std::string& path) {
  using namespace unfinished_recordings;
  // A link as the last path component is refused, and O_NONBLOCK keeps a FIFO without a writer
  // from blocking the open. The type is then checked on the descriptor, so the file checked is the
  // file read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool own = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const std::vector<unsigned char> head = ReadAt(fd, 0, kHeaderLook);
    const size_t dot = path.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    // The mp4 family comes before the search for the muxer's name, because OwnMp4 looks for it
    // inside the moov box. Extensions are compared in lower case only. For flac and mp3 the name
    // in the header is the whole proof.
    if (extension == "m4a" || extension == "m4r" || extension == "mp4") own = OwnMp4(fd, st.st_size);
    else if (!Holds(head, "Lavf") && !Holds(head, "Lavc")) own = false;
    else if (extension == "wav") own = OwnWav(head);
    else if (extension == "ogg") own = OwnOgg(head);
    else own = extension == "flac" || extension == "mp3";
  }
  ::close(fd);
  return own;
}

bool LooksUnfinished(const std::string& path) {
  using namespace unfinished_recordings;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool unfinished = false;
  // An empty file holds nothing to recover and is not called unfinished.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const std::vector<unsigned char> head = ReadAt(fd, 0, 64);
    const size_t dot = path.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    if (extension == "wav") unfinished = WavUnfinished(head);
    else if (extension == "flac") unfinished = FlacUnfinished(head);
    else if (extension == "mp3") unfinished = Mp3Unfinished(fd, head);
    else if (extension == "ogg") unfinished = OggUnfinished(fd, st.st_size);
    else if (extension == "m4a" || extension == "m4r" || extension == "mp4")
      unfinished = head.size() >= 8 && std::memcmp(head.data() + 4, "ftyp", 4) == 0 && Mp4Unfinished(fd, st.st_size);
  }
  ::close(fd);
  return unfinished;
}

std::vector<std::wstring> UnfinishedCandidatesIn(const std::vector<std::wstring>& folders,
                                                 const std::vector<std::wstring>& known) {
  using namespace unfinished_recordings;
  std::vector<std::wstring> found;
  std::vector<std::string> seen;
  const std::vector<std::string> held = FilesHeldOpen();
  for (const std::wstring& folder : folders) {
    char resolved[PATH_MAX];
    if (!::realpath(WStringToUtf8Ret(folder).c_str(), resolved)) continue;
    const std::string real = resolved;
    // Folders reached by different spellings or links resolve to the same path and are scanned
    // once.
    if (std::find(seen.begin(), seen.end(), real) != seen.end()) continue;
    seen.push_back(real);
    DIR* dir = ::opendir(real.c_str());
    if (!dir) continue;
    while (const dirent* entry = ::readdir(dir)) {
      const std::wstring name = Utf8ToWStringRet(entry->d_name);
      if (!HasRecordingName(name)) continue;
      const std::wstring path =
          Utf8ToWStringRet(real == "/" ? "/" + std::string(entry->d_name) : real + "/" + entry->d_name);
      // Compared as text with the resolved folder plus the name, so a known path matches only in
      // that spelling.
      if (std::find(known.begin(), known.end(), path) != known.end()) continue;
      const std::string identity = RecordingFileIdentity(path);
      // An identity that could not be read is empty and matches nothing here, as the held list has
      // no empty entries.
      if (std::find(held.begin(), held.end(), identity) != held.end()) continue;
      if (!WhyNotOwnRecording(path, {Utf8ToWStringRet(real)}).empty() || !LooksUnfinished(WStringToUtf8Ret(path)))
        continue;
      // No journal names it: only a file whose own bytes show the recorder
      // wrote it, never another program's file of the same name form.
      if (!WrittenByThisProgram(WStringToUtf8Ret(path))) {
        base::OutputDebugText(L"left " + path +
                              L" as it is: it looks unfinished, but no list of recordings being written names it "
                              L"and its header is not the recorder's\r\n");
        continue;
      }
      found.push_back(path);
    }
    ::closedir(dir);
  }
  return found;
}

std::vector<std::wstring> UnfinishedRecordingsIn(const std::vector<std::wstring>& folders,
                                                 const std::vector<std::wstring>& known) {
  return StillUnfinished(LeaveAloneThoseStillWritten(UnfinishedCandidatesIn(folders, known)));
}

// Both checks are repeated on the current bytes, as the file at that path may have been completed
// or replaced since the scan.
std::vector<std::wstring> StillUnfinished(const std::vector<std::wstring>& quiet) {
  std::vector<std::wstring> unfinished;
  for (const std::wstring& path : quiet) {
    const std::string file = WStringToUtf8Ret(path);
    if (LooksUnfinished(file) && WrittenByThisProgram(file)) {
      unfinished.push_back(path);
      continue;
    }
    base::OutputDebugText(L"left " + path +
                          L" as it is: read again once nobody writes it, it is no unfinished recording of this "
                          L"program's (its writer ended it while this start looked at it)\r\n");
  }
  return unfinished;
}

std::vector<std::wstring> LeaveAloneThoseStillWritten(const std::vector<std::wstring>& paths) {
  std::vector<std::string> files;
  for (const std::wstring& path : paths) files.push_back(WStringToUtf8Ret(path));
  const std::vector<std::string> why = WhyStillWritten(files);
  std::vector<std::wstring> quiet;
  for (size_t i = 0; i < paths.size(); ++i) {
    // Reasons are matched to paths by index, and an empty one means no writer was found. The order
    // of the paths is kept.
    if (why[i].empty()) {
      quiet.push_back(paths[i]);
      continue;
    }
    base::OutputDebugText(L"left " + paths[i] + L" as it is for now, neither repaired nor listed: " +
                          Utf8ToWStringRet(why[i]) + L"; it is looked at again at the next start\r\n");
  }
  return quiet;
}
