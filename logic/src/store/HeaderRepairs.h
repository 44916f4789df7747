// Headers a writer fills in only at its end, put right for a recording its
// process never ended (a kill, a crash): each repair looks for its own
// format, changes only fields still holding the writer's placeholder, and
// cuts a last unit (frame, page, packet) the kill left half written, so
// that every player and checker reads the file whole. Each returns true
// when the file is of its format and now complete, false otherwise.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace header_repair {

// Opens a recording to put its header right: never through a link, never
// anything but a regular file of the user's own (a named pipe would hold
// the open), never waiting. -1 otherwise; a regular file that cannot be
// opened for writing is noted as a write failure.
int OpenRegularForRepair(const std::string& path);

// `done`, noting the failure of `what` (with errno's text) when it is
// false and none was noted before: a repair that returns false may only
// have found another format, so its failed writes are noted apart.
bool Wrote(bool done, const char* what);
// The first write the repairs on this thread could not make since the
// last call (what failed and why); empty when every one was made.
std::string TakeWriteFailure();

// A recording mapped for reading (opened as OpenRegularForRepair does);
// changes go through pwrite.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool ok() const { return data_ != nullptr; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool Write(size_t at, const void* bytes, size_t count);
  // Cuts the file at `length` and syncs it.
  bool Finish(size_t length);

 private:
  int fd_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// MPEG audio with a Xing/Info frame whose frame count is 0: the count, the
// byte count, the seek table and the LAME tag's length and checksums.
bool RepairMp3Xing(const std::string& path);
// Ogg without its end-of-stream page: the last whole page that ends a
// packet becomes the end of the stream.
bool RepairOggEnd(const std::string& path);
// ASF (wma) whose header gives no data packets: packet count, file size,
// play and send durations from `seconds` of audio.
bool RepairAsfHeader(const std::string& path, double seconds);

// The cuts of a last unit the kill left half written, for the formats whose
// units carry no header of the file to put right (WholeUnits.cpp). Each
// cuts the file back to the end of its last whole unit and returns true
// when the file is of its format and ends there now; false for another
// format, or a file it cannot read or change.
//
// FLAC whose STREAMINFO gives no total of samples (its writer never came to
// its end): a frame is whole when its header's CRC-8 and the CRC-16 at its
// end, just before the next frame's header, both hold.
bool CutFlacToWholeFrames(const std::string& path);
// The mp4 family written in fragments (a moof box, then its mdat): the file
// ends after its last fragment whose boxes are whole, by their sizes.
bool CutMp4ToWholeFragments(const std::string& path);
// MPEG audio (mp2, mp3) frames of any layer, by the size each one's
// header gives; an ID3v2 tag in front is left as it is.
bool CutMpegAudioToWholeFrames(const std::string& path);
// AC-3 (and E-AC-3) frames, by the size each one's header gives.
bool CutAc3ToWholeFrames(const std::string& path);
// AMR narrowband ("#!AMR"), by the size each frame's type gives.
bool CutAmrToWholeFrames(const std::string& path);

}  // namespace header_repair
