// Headers a writer fills in only at its end, put right for a recording its
// process never ended (a kill, a crash): each repair looks for its own
// format, changes only fields still holding the writer's placeholder, and
// cuts a last unit (frame, page, packet) the kill left half written, so
// that every player and checker reads the file whole. Each returns true
// when the file is of its format and now complete, false otherwise.
#pragma once

#include <string>

namespace header_repair {

// Opens a recording to put its header right: never through a link, never
// anything but a regular file of the user's own (a named pipe would hold
// the open), never waiting. -1 otherwise.
int OpenRegularForRepair(const std::string& path);

// MPEG audio with a Xing/Info frame whose frame count is 0: the count, the
// byte count, the seek table and the LAME tag's length and checksums.
bool RepairMp3Xing(const std::string& path);
// Ogg without its end-of-stream page: the last whole page that ends a
// packet becomes the end of the stream.
bool RepairOggEnd(const std::string& path);
// ASF (wma) whose header gives no data packets: packet count, file size,
// play and send durations from `seconds` of audio.
bool RepairAsfHeader(const std::string& path, double seconds);

}  // namespace header_repair
