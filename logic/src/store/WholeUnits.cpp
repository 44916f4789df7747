// A killed recording cut back to its last whole unit, for the formats whose
// units no header of the file counts. The kill may come at any byte: in
// the middle of a write (the process is ended between two pages of it),
// or after the writer's buffer filled up and went to the file in the
// middle of a frame. A decoder meets the half frame at the end and fails.
#include <array>
#include <cstring>

#include "HeaderRepairs.h"

namespace header_repair {
namespace {

uint16_t ReadBe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t ReadBe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

// ---- FLAC ---------------------------------------------------------------

// CRC-8 of a frame header (polynomial 0x07) and CRC-16 of a whole frame
// (polynomial 0x8005), both most significant bit first, from 0.
const std::array<uint8_t, 256>& Crc8Table() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
      uint8_t r = static_cast<uint8_t>(i);
      for (int k = 0; k < 8; ++k) r = (r & 0x80) ? static_cast<uint8_t>((r << 1) ^ 0x07) : static_cast<uint8_t>(r << 1);
      t[i] = r;
    }
    return t;
  }();
  return table;
}

const std::array<uint16_t, 256>& Crc16Table() {
  static const std::array<uint16_t, 256> table = [] {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
      uint16_t r = static_cast<uint16_t>(i << 8);
      for (int k = 0; k < 8; ++k)
        r = (r & 0x8000) ? static_cast<uint16_t>((r << 1) ^ 0x8005) : static_cast<uint16_t>(r << 1);
      t[i] = r;
    }
    return t;
  }();
  return table;
}

// The length of the frame header at p (CRC-8 included) when the bytes from
// p, `left` of them, begin one whose CRC-8 holds; 0 otherwise.
size_t FlacHeaderLength(const uint8_t* p, size_t left) {
  if (left < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8) return 0;
  const int blockCode = p[2] >> 4, rateCode = p[2] & 0x0F, channels = p[3] >> 4;
  if (blockCode == 0 || rateCode == 15 || channels > 10 || (p[3] & 0x01)) return 0;
  // The frame's (or first sample's) number, coded as UTF-8 is, in up to
  // seven bytes.
  size_t at = 4;
  int more = 0;
  if (p[at] < 0x80) more = 0;
  else if ((p[at] & 0xE0) == 0xC0) more = 1;
  else if ((p[at] & 0xF0) == 0xE0) more = 2;
  else if ((p[at] & 0xF8) == 0xF0) more = 3;
  else if ((p[at] & 0xFC) == 0xF8) more = 4;
  else if ((p[at] & 0xFE) == 0xFC) more = 5;
  else if (p[at] == 0xFE) more = 6;
  else return 0;
  ++at;
  for (int i = 0; i < more; ++i, ++at)
    if (at >= left || (p[at] & 0xC0) != 0x80) return 0;
  if (blockCode == 6) at += 1;
  else if (blockCode == 7) at += 2;
  if (rateCode == 12) at += 1;
  else if (rateCode == 13 || rateCode == 14) at += 2;
  if (at >= left) return 0;
  uint8_t crc = 0;
  for (size_t i = 0; i < at; ++i) crc = Crc8Table()[crc ^ p[i]];
  return crc == p[at] ? at + 1 : 0;
}

}  // namespace

bool CutFlacToWholeFrames(const std::string& path) {
  MappedFile file(path);
  if (!file.ok()) return false;
  const uint8_t* d = file.data();
  const size_t size = file.size();
  // "fLaC", then metadata blocks: STREAMINFO first, the last one flagged.
  if (size < 4 + 4 + 34 || std::memcmp(d, "fLaC", 4) != 0 || (d[4] & 0x7F) != 0) return false;
  uint64_t packed = 0;
  for (int i = 0; i < 8; ++i) packed = packed << 8 | d[18 + i];
  // Its writer wrote the total at its end, after its last frame: whole.
  if ((packed & ((uint64_t{1} << 36) - 1)) != 0) return true;
  size_t at = 4;
  for (bool last = false; !last;) {
    if (at + 4 > size) return false;
    last = (d[at] & 0x80) != 0;
    at += 4 + (static_cast<size_t>(d[at + 1]) << 16 | static_cast<size_t>(d[at + 2]) << 8 | d[at + 3]);
  }
  if (at > size) return false;
  if (at == size) return true;
  if (FlacHeaderLength(d + at, size - at) == 0) return file.Finish(at);

  // A frame runs from its header to the next one's, its CRC-16 in its last
  // two bytes. A frame's bytes may look like a header (sync code and CRC-8
  // by chance), but then the CRC-16 before them does not hold.
  const auto& crc16 = Crc16Table();
  size_t frame = at;
  uint16_t crc = 0;
  size_t summed = frame;  // the CRC-16 covers [frame, summed)
  auto sumTo = [&](size_t end) {
    for (; summed < end; ++summed) crc = static_cast<uint16_t>(crc << 8) ^ crc16[(crc >> 8) ^ d[summed]];
  };
  for (size_t next = frame + 4; next + 2 <= size;) {
    const void* sync = std::memchr(d + next, 0xFF, size - next - 1);
    if (!sync) break;
    next = static_cast<size_t>(static_cast<const uint8_t*>(sync) - d);
    if ((d[next + 1] & 0xFE) == 0xF8 && FlacHeaderLength(d + next, size - next) > 0) {
      sumTo(next - 2);
      if (crc == ReadBe16(d + next - 2)) {
        frame = next;
        crc = 0;
        summed = frame;
        next = frame + 4;
        continue;
      }
    }
    ++next;
  }
  // The last frame is whole when its CRC-16 holds at the end of the file,
  // or before the first bytes of a header the kill cut (whose frame would
  // confirm it but never came).
  for (size_t end = size > frame + 16 ? size - 16 : frame + 4; end <= size; ++end) {
    const bool headerBegun = end == size || (d[end] == 0xFF && (end + 1 == size || (d[end + 1] & 0xFE) == 0xF8));
    if (!headerBegun) continue;
    uint16_t sum = 0;
    for (size_t i = frame; i < end - 2; ++i) sum = static_cast<uint16_t>(sum << 8) ^ crc16[(sum >> 8) ^ d[i]];
    if (sum == ReadBe16(d + end - 2)) return file.Finish(end);
  }
  return file.Finish(frame);
}

bool CutMpegAudioToWholeFrames(const std::string& path) {
  MappedFile file(path);
  if (!file.ok()) return false;
  const uint8_t* d = file.data();
  const size_t size = file.size();
  size_t at = 0;
  // An ID3v2 tag in front: its size is four bytes of seven bits.
  if (size >= 10 && std::memcmp(d, "ID3", 3) == 0) {
    at = 10 +
         (static_cast<size_t>(d[6] & 0x7F) << 21 | static_cast<size_t>(d[7] & 0x7F) << 14 |
          static_cast<size_t>(d[8] & 0x7F) << 7 | (d[9] & 0x7F)) +
         ((d[5] & 0x10) ? 10 : 0);
  }
  static const unsigned kKbps[2][3][16] = {// MPEG-1: layers I, II, III
                                           {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                            {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                            {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
                                           // MPEG-2 and 2.5
                                           {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                            {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                            {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static const unsigned kRates[] = {44100, 48000, 32000};
  bool any = false;
  while (at < size) {
    // A header the kill cut.
    if (size - at < 4) return any && file.Finish(at);
    const uint8_t* p = d + at;
    const int version = (p[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = 4 - ((p[1] >> 1) & 3);
    const int bitrateIndex = p[2] >> 4, rateIndex = (p[2] >> 2) & 3;
    // Something else after the frames (a tag) is left as it is.
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0 || version == 1 || layer == 4 || bitrateIndex == 0 ||
        bitrateIndex == 15 || rateIndex == 3)
      return any;
    const bool mpeg1 = version == 3;
    const unsigned rate = kRates[rateIndex] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));
    const unsigned bitrate = kKbps[mpeg1 ? 0 : 1][layer - 1][bitrateIndex] * 1000;
    const unsigned padding = (p[2] >> 1) & 1;
    size_t length = 0;
    if (layer == 1) length = (12 * bitrate / rate + padding) * 4;
    else if (layer == 3 && !mpeg1) length = 72 * bitrate / rate + padding;
    else length = 144 * bitrate / rate + padding;
    if (length > size - at) return file.Finish(at);
    any = true;
    at += length;
  }
  return true;
}

bool CutMp4ToWholeFragments(const std::string& path) {
  MappedFile file(path);
  if (!file.ok()) return false;
  const uint8_t* d = file.data();
  const size_t size = file.size();
  if (size < 8 || std::memcmp(d + 4, "ftyp", 4) != 0) return false;
  // The top-level boxes in turn: a fragment is a moof followed by its
  // mdat, and one is whole only with both.
  size_t at = 0, fragment = 0;
  bool fragmented = false, inFragment = false;
  while (at < size) {
    if (size - at >= 8) {
      if (std::memcmp(d + at + 4, "moof", 4) == 0) {
        fragmented = true;
        inFragment = true;
        fragment = at;
      } else if (std::memcmp(d + at + 4, "mdat", 4) == 0 && !inFragment && fragmented) {
        return false;  // an mdat of no fragment: not the writer's layout
      }
    }
    if (size - at < 8) break;
    uint64_t length = ReadBe32(d + at);
    if (length == 1) {
      if (size - at < 16) break;
      length = static_cast<uint64_t>(ReadBe32(d + at + 8)) << 32 | ReadBe32(d + at + 12);
    }
    // A box "to the end of the file" is no recording's fragment.
    if (length == 0) return !fragmented;
    if (length < 8) return false;
    if (length > size - at) break;
    if (std::memcmp(d + at + 4, "mdat", 4) == 0) inFragment = false;
    at += static_cast<size_t>(length);
  }
  // Not written in fragments (finished, and rewritten as a whole): a box
  // cut short there is no fragment to cut back to.
  if (!fragmented) return at == size;
  return file.Finish(inFragment ? fragment : at);
}

bool CutAc3ToWholeFrames(const std::string& path) {
  MappedFile file(path);
  if (!file.ok()) return false;
  const uint8_t* d = file.data();
  const size_t size = file.size();
  if (size < 6 || d[0] != 0x0B || d[1] != 0x77) return false;
  static const unsigned kKbps[] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                   192, 224, 256, 320, 384, 448, 512, 576, 640};
  static const unsigned kRates[] = {48000, 44100, 32000};
  size_t at = 0;
  while (at < size) {
    // A header the kill cut, or a frame it cut.
    if (size - at < 6) return file.Finish(at);
    // Something else after the frames is not the writer's: left alone.
    if (d[at] != 0x0B || d[at + 1] != 0x77) return false;
    const int bsid = d[at + 5] >> 3;
    size_t length = 0;
    if (bsid <= 10) {
      const int rateCode = d[at + 4] >> 6, sizeCode = d[at + 4] & 0x3F;
      if (rateCode == 3 || sizeCode >= 38) return false;
      // 16-bit words a frame: 1536 samples at the bit rate, a word more
      // in every other frame at 44.1 kHz.
      const unsigned words = kKbps[sizeCode / 2] * 96000 / kRates[rateCode] + (rateCode == 1 ? (sizeCode & 1) : 0);
      length = 2 * static_cast<size_t>(words);
    } else {
      length = 2 * ((static_cast<size_t>(d[at + 2] & 0x07) << 8 | d[at + 3]) + 1);
    }
    if (length > size - at) return file.Finish(at);
    at += length;
  }
  return true;
}

bool CutAmrToWholeFrames(const std::string& path) {
  MappedFile file(path);
  if (!file.ok()) return false;
  const uint8_t* d = file.data();
  const size_t size = file.size();
  static const char kMagic[] = "#!AMR\n";
  constexpr size_t kMagicLength = sizeof kMagic - 1;
  if (size < kMagicLength || std::memcmp(d, kMagic, kMagicLength) != 0) return false;
  // Bytes of a frame by its type, its table-of-contents byte included.
  static const size_t kFrameBytes[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 1, 1, 1, 1, 1, 1, 1};
  size_t at = kMagicLength;
  while (at < size) {
    const size_t length = kFrameBytes[(d[at] >> 3) & 0x0F];
    if (length > size - at) break;
    at += length;
  }
  return file.Finish(at);
}

}  // namespace header_repair
