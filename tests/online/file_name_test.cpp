// Names offered by a server or a URL become one plain file name, or none.
#include <string>

#include <gtest/gtest.h>

#include "online/RemoteFileName.h"

namespace {

// Feeds raw names, header blocks and URLs through three functions and compares the one file name
// each returns. The tables expect the same cleaning from all three: folders are dropped, leading
// dots and control characters removed, and the name ends at a NUL. An empty result means that no
// name was offered, while "download" replaces a name of which cleaning left nothing.
TEST(RemoteFileName, OnlyAPlainFileNameIsKept) {
  // The length 13 is 8 + 1 + 4 and keeps the NUL inside the string; without it the literal would
  // end at "safe.txt". Note that "." and ".." give no name, but "..." gives "download".
  const struct {
    std::wstring raw;
    std::wstring expected;
  } cases[] = {
      {L"a.mp3", L"a.mp3"},
      {L"a.mp3;", L"a.mp3"},
      {L"\"a b.mp3\"", L"a b.mp3"},
      {L"../../x", L"x"},
      {L"..\\..\\evil.exe", L"evil.exe"},
      {L"/etc/passwd", L"passwd"},
      {L"dir/", L""},
      {L"\"..\"", L""},
      {L".", L""},
      {L"", L""},
      {L"  spaced.mp3  ", L"spaced.mp3"},
      {L"中文.mp3", L"中文.mp3"},
      // Never hidden, never a line of its own, never more than a reader
      // cut at the NUL shows; what keeps nothing gets a plain name.
      {L".bashrc", L"bashrc"},
      {L"...profile", L"profile"},
      {L"a\nb.txt", L"ab.txt"},
      {L"tab\there\x7f\x85.txt", L"tabhere.txt"},
      {std::wstring(L"safe.txt\0.exe", 13), L"safe.txt"},
      {L"...", L"download"},
      {L".\x01", L"download"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.raw), c.expected) << c.raw;
}

TEST(RemoteFileName, ContentDispositionInTheLastHeaders) {
  // Here 76 counts the whole block including its NUL. The rows also require that the header name
  // matches in any case and that "%00" is decoded before the cut.
  const struct {
    std::string headers;
    std::wstring expected;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=a.mp3;\r\n\r\n", L"a.mp3"},
      {"HTTP/1.1 200 OK\r\ncontent-disposition: attachment; filename=\"my song.mp3\"\r\n\r\n", L"my song.mp3"},
      {"HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\xE4\xB8\xAD.mp3\r\n", L"中.mp3"},
      // The name must be on the Content-Disposition line itself.
      {"HTTP/1.1 200 OK\r\nContent-Disposition: inline\r\nX-Note: filename=evil.exe\r\n\r\n", L""},
      {"HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n", L""},
      {"HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=.bashrc\r\n\r\n", L"bashrc"},
      {"HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"safe.txt%00.exe\"\r\n\r\n", L"safe.txt"},
      {std::string("HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=safe.txt\0.exe\r\n\r\n", 76),
       L"safe.txt"},
      {"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameFromHeaders(c.headers), c.expected) << c.headers;
}

TEST(RemoteFileName, UrlGivesItsDecodedLastComponent) {
  // A query stays part of the name, as in "get.php?id=7". A bare host must not become a name
  // itself.
  const struct {
    std::string url;
    std::wstring expected;
  } cases[] = {
      {"http://host/dir/song.mp3", L"song.mp3"},
      {"http://host/dir/%E4%B8%AD%20song.mp3", L"中 song.mp3"},
      {"http://host/get.php?id=7", L"get.php?id=7"},
      {"http://host/dir/", L""},
      {"http://host", L""},
      {"http://host/a/..", L""},
      {"http://host/.bashrc", L"bashrc"},
      {"http://host/safe.txt%00.exe", L"safe.txt"},
      {"http://host/evil%0Aline.txt", L"evilline.txt"},
      {"http://host/%00.exe", L"download"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameFromUrl(c.url), c.expected) << c.url;
}

}  // namespace
