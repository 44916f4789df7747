#include "HeaderRepairs.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <cerrno>
#include <cstring>
#include <vector>

namespace header_repair {
namespace {

// The first write the repairs on this thread could not make, since it was
// last taken.
thread_local std::string t_writeFailure;

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}
void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint64_t Le64(const uint8_t* p) { return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32; }
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// CRC-16 as the LAME tag keeps it (polynomial 0x8005, reflected, start 0).
uint16_t Crc16(uint16_t crc, const uint8_t* p, size_t n) {
  while (n--) {
    crc ^= *p++;
    for (int k = 0; k < 8; ++k)
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

// ---- MPEG audio ---------------------------------------------------------

struct MpegFrame {
  size_t length = 0;     // bytes, header included
  size_t sideInfo = 0;   // bytes of side information after the header
  unsigned bitrate = 0;  // kbit/s
};

// The frame whose header starts at p (at least 4 bytes); length 0 when
// the bytes are no layer III frame header.
MpegFrame ParseFrame(const uint8_t* p) {
  MpegFrame f;
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return f;
  const int version = (p[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  const int layer = (p[1] >> 1) & 3;    // 1: layer III
  const int bitrateIndex = p[2] >> 4;
  const int rateIndex = (p[2] >> 2) & 3;
  if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return f;
  static const unsigned kMpeg1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static const unsigned kMpeg2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static const unsigned kRates[] = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const unsigned rate = kRates[rateIndex] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));
  f.bitrate = (mpeg1 ? kMpeg1 : kMpeg2)[bitrateIndex];
  const unsigned padding = (p[2] >> 1) & 1;
  f.length = (mpeg1 ? 144000 : 72000) * f.bitrate / rate + padding;
  const bool mono = (p[3] >> 6) == 3;
  f.sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  if (!(p[1] & 1)) f.sideInfo += 2;  // a CRC follows the header
  return f;
}

// Audio frames after the Info frame that checkers want before they take a
// file for MPEG audio (mp3val: ten frames in all).
constexpr size_t kFewestFrames = 9;

size_t Id3v2Length(const uint8_t* p, size_t size) {
  if (size < 10 || std::memcmp(p, "ID3", 3) != 0) return 0;
  const size_t body = (p[6] & 0x7F) << 21 | (p[7] & 0x7F) << 14 | (p[8] & 0x7F) << 7 | (p[9] & 0x7F);
  return 10 + body + ((p[5] & 0x10) ? 10 : 0);
}

// ---- Ogg ----------------------------------------------------------------

uint32_t OggCrc(const uint8_t* p, size_t n) {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  uint32_t crc = 0;
  while (n--) crc = (crc << 8) ^ table[((crc >> 24) ^ *p++) & 0xFF];
  return crc;
}

// ---- ASF ----------------------------------------------------------------

const uint8_t kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const uint8_t kAsfFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                        0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const uint8_t kAsfData[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

}  // namespace

MappedFile::MappedFile(const std::string& path) : fd_(OpenRegularForRepair(path)) {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size <= 0) return;
  size_ = static_cast<size_t>(st.st_size);
  void* map = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd_, 0);
  if (map != MAP_FAILED) data_ = static_cast<const uint8_t*>(map);
}

MappedFile::~MappedFile() {
  if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
  if (fd_ >= 0) ::close(fd_);
}

bool MappedFile::Write(size_t at, const void* bytes, size_t count) {
  return Wrote(::pwrite(fd_, bytes, count, static_cast<off_t>(at)) == static_cast<ssize_t>(count), "writing");
}

bool MappedFile::Finish(size_t length) {
  if (length < size_ && !Wrote(::ftruncate(fd_, static_cast<off_t>(length)) == 0, "cutting it short")) return false;
  return Wrote(::fsync(fd_) == 0, "putting it on the disk");
}

bool Wrote(bool done, const char* what) {
  // A short write leaves errno as it was.
  if (!done && t_writeFailure.empty())
    t_writeFailure = std::string(what) + " failed: " + std::strerror(errno ? errno : EIO);
  return done;
}

std::string TakeWriteFailure() { return std::exchange(t_writeFailure, {}); }

int OpenRegularForRepair(const std::string& path) {
  errno = 0;
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // A recording that is there but cannot be opened for writing (a
    // read-only mount, a file made read-only) is one no repair reaches.
    const int error = errno;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && t_writeFailure.empty())
      t_writeFailure = std::string("opening it for writing failed: ") + std::strerror(error);
    return -1;
  }
  struct stat st {};
  // Only the user's own file: in a shared folder another user may have
  // put one of his in the recording's place since it was written.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool RepairMp3Xing(const std::string& path) {
  MappedFile file(path);
  if (!file.ok()) return false;
  const uint8_t* d = file.data();
  const size_t size = file.size();
  const size_t first = Id3v2Length(d, size);
  if (first + 4 > size) return false;
  const MpegFrame info = ParseFrame(d + first);
  if (info.length == 0 || first + info.length > size) return false;
  const size_t tag = first + 4 + info.sideInfo;
  // "Xing" (or "Info"), flags, frames, bytes, 100 seek points, quality,
  // then the LAME tag of 36 bytes.
  constexpr size_t kTagBytes = 4 + 4 + 4 + 4 + 100 + 4 + 36;
  if (tag + kTagBytes > first + info.length) return false;
  if (std::memcmp(d + tag, "Xing", 4) != 0 && std::memcmp(d + tag, "Info", 4) != 0) return false;
  const uint32_t flags = Be32(d + tag + 4);
  if ((flags & 0x7) != 0x7) return false;   // not the fields this repair fills in
  if (Be32(d + tag + 8) != 0) return true;  // written by its writer's end

  // Every whole frame after the Info frame; a frame the kill cut is left out.
  std::vector<size_t> starts;
  size_t at = first + info.length;
  bool variable = false;
  uint16_t musicCrc = 0;
  while (at + 4 <= size) {
    const MpegFrame f = ParseFrame(d + at);
    if (f.length == 0 || at + f.length > size) break;
    if (f.bitrate != info.bitrate) variable = true;
    musicCrc = Crc16(musicCrc, d + at, f.length);
    starts.push_back(at);
    at += f.length;
  }
  const size_t cut = at;  // the file is cut here
  // A recording killed a moment after its first sound holds a few frames
  // only, which checkers refuse as too few to be MPEG audio: frames of
  // silence (no side information, no main data) make up the fewest they
  // take. Never where frames carry a CRC, which silence would not match.
  std::vector<uint8_t> silence;
  if (!starts.empty() && starts.size() < kFewestFrames && (d[starts.back() + 1] & 1)) {
    uint8_t header[4];
    std::memcpy(header, d + starts.back(), 4);
    header[2] &= static_cast<uint8_t>(~0x02);  // no padding byte
    const MpegFrame silent = ParseFrame(header);
    for (size_t n = starts.size(); silent.length > 0 && n < kFewestFrames; ++n) {
      starts.push_back(cut + silence.size());
      silence.insert(silence.end(), header, header + 4);
      silence.resize(silence.size() + silent.length - 4, 0);
      musicCrc = Crc16(musicCrc, silence.data() + silence.size() - silent.length, silent.length);
    }
  }
  const size_t end = cut + silence.size();
  const uint32_t frames = static_cast<uint32_t>(starts.size());
  const uint32_t bytes = static_cast<uint32_t>(end - first);

  std::vector<uint8_t> frame(d + first, d + first + info.length);
  uint8_t* t = frame.data() + (tag - first);
  if (!variable) std::memcpy(t, "Info", 4);
  PutBe32(t + 8, frames);
  PutBe32(t + 12, bytes);
  uint8_t* toc = t + 16;
  for (int i = 0; i < 100; ++i) {
    const size_t frameAt = frames ? starts[std::min<size_t>(frames - 1, static_cast<size_t>(i) * frames / 100)] : first;
    toc[i] = i == 0 ? 0 : static_cast<uint8_t>(std::min<uint64_t>(255, 256ull * (frameAt - first) / bytes));
  }
  uint8_t* lame = t + 120;
  PutBe32(lame + 28, bytes);
  PutBe16(lame + 32, musicCrc);
  PutBe16(lame + 34, Crc16(0, frame.data(), static_cast<size_t>(lame + 34 - frame.data())));
  return file.Write(first, frame.data(), frame.size()) &&
         (silence.empty() || file.Write(cut, silence.data(), silence.size())) && file.Finish(end);
}

bool RepairOggEnd(const std::string& path) {
  MappedFile file(path);
  if (!file.ok()) return false;
  const uint8_t* d = file.data();
  const size_t size = file.size();
  size_t at = 0;
  // The last page whole in the file that completes a packet, and how many
  // of its segments reach the end of its last complete packet.
  size_t last = 0, keptSegments = 0;
  bool found = false;
  while (at + 27 <= size && std::memcmp(d + at, "OggS", 4) == 0) {
    const size_t segments = d[at + 26];
    if (at + 27 + segments > size) break;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += d[at + 27 + i];
    const size_t end = at + 27 + segments + body;
    if (end > size) break;              // cut by the kill
    if (d[at + 5] & 0x04) return true;  // the stream has its end already
    for (size_t i = segments; i > 0; --i) {
      if (d[at + 27 + i - 1] < 255) {
        last = at;
        keptSegments = i;
        found = true;
        break;
      }
    }
    at = end;
  }
  if (!found) return false;
  // The page keeps its complete packets; a packet it began that the kill
  // kept from ending is left out, and the page ends the stream.
  const size_t segments = d[last + 26];
  size_t keptBody = 0;
  for (size_t i = 0; i < keptSegments; ++i) keptBody += d[last + 27 + i];
  std::vector<uint8_t> page(d + last, d + last + 27 + keptSegments);
  page.insert(page.end(), d + last + 27 + segments, d + last + 27 + segments + keptBody);
  page[26] = static_cast<uint8_t>(keptSegments);
  page[5] |= 0x04;
  PutLe32(page.data() + 22, 0);
  PutLe32(page.data() + 22, OggCrc(page.data(), page.size()));
  return file.Write(last, page.data(), page.size()) && file.Finish(last + page.size());
}

bool RepairAsfHeader(const std::string& path, double seconds) {
  MappedFile file(path);
  if (!file.ok() || file.size() < 30 || seconds < 0) return false;
  const uint8_t* d = file.data();
  const size_t size = file.size();
  if (std::memcmp(d, kAsfHeader, 16) != 0) return false;
  const uint64_t headerSize = Le64(d + 16);
  if (headerSize < 30 || headerSize + 50 > size) return false;
  size_t props = 0;
  for (size_t at = 30; at + 24 <= headerSize;) {
    const uint64_t length = Le64(d + at + 16);
    if (length < 24 || at + length > headerSize) return false;
    if (std::memcmp(d + at, kAsfFileProperties, 16) == 0) props = at;
    at += static_cast<size_t>(length);
  }
  // File ID 16, file size 8, creation 8, packets 8, play 8, send 8,
  // preroll 8, flags 4, packet sizes 4 + 4, bit rate 4.
  if (props == 0 || props + 104 > headerSize) return false;
  const size_t data = static_cast<size_t>(headerSize);
  if (std::memcmp(d + data, kAsfData, 16) != 0) return false;
  if (Le64(d + props + 56) != 0 || Le64(d + data + 40) != 0) return true;  // counted at its writer's end
  const uint32_t packetSize = Le32(d + props + 92);
  if (packetSize == 0 || packetSize != Le32(d + props + 96)) return false;
  const uint64_t packets = (size - data - 50) / packetSize;
  const uint64_t end = data + 50 + packets * packetSize;
  const uint64_t preroll = Le64(d + props + 80);                         // milliseconds
  const uint64_t duration = static_cast<uint64_t>(seconds * 1e7 + 0.5);  // 100 ns units

  uint8_t fields[48];
  std::memcpy(fields, d + props + 40, sizeof fields);
  PutLe64(fields + 0, end);                          // file size
  PutLe64(fields + 16, packets);                     // data packets
  PutLe64(fields + 24, duration + preroll * 10000);  // play duration
  PutLe64(fields + 32, duration);                    // send duration
  uint8_t dataFields[8];
  PutLe64(dataFields, 50 + packets * packetSize);  // the data object's size
  uint8_t dataPackets[8];
  PutLe64(dataPackets, packets);
  return file.Write(props + 40, fields, sizeof fields) && file.Write(data + 16, dataFields, 8) &&
         file.Write(data + 40, dataPackets, 8) && file.Finish(static_cast<size_t>(end));
}

}  // namespace header_repair
