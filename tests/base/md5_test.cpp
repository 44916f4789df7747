// MD5 against the published RFC 1321 values, and the file helpers' failures.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/CodePage.h"
#include "base/Md5.h"
#include "scratch_folder.h"

namespace {

struct DigestCase {
  const char* text;
  const char* hex;
};

// RFC 1321, appendix A.5.
const DigestCase kRfcSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, MatchesTheRfcTestSuite) {
  // The 1 asks for lower-case digits, as in the table. The rows also reach the padding cases: no
  // input at all, 62 bytes, whose padding spills into a second 64-byte block, and 80 bytes, which
  // already fill more than one.
  for (const auto& c : kRfcSuite) EXPECT_EQ(Md5HexString(c.text, 1), c.hex) << '"' << c.text << '"';
}

TEST(Md5, CaseFlagChoosesTheHexDigits) {
  EXPECT_EQ(Md5HexString("abc", 1), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5HexString("abc", 0), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(Md5, UpdatesInPiecesGiveTheWholeDigest) {
  // Pieces that straddle the 64-byte block boundary in every way.
  std::string text(1000, '\0');
  // The pattern repeats only after 256 bytes, so neighbouring 64-byte blocks differ and a dropped
  // or repeated block would change the digest.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7 + 3);
  unsigned char whole[16], pieces[16];
  MD5Context context;
  MD5Init(&context);
  MD5Update(&context, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  MD5Final(whole, &context);
  for (size_t step : {1u, 63u, 64u, 65u, 127u}) {
    // The same context is used again after MD5Final, so it has to be set up anew for each step.
    MD5Init(&context);
    // The last piece is cut to what is left: with step 127, seven whole pieces cover 889 bytes and
    // the eighth has 111.
    for (size_t pos = 0; pos < text.size(); pos += step)
      MD5Update(&context, reinterpret_cast<const unsigned char*>(text.data()) + pos, std::min(step, text.size() - pos));
    MD5Final(pieces, &context);
    EXPECT_EQ(0, std::memcmp(whole, pieces, 16)) << "step " << step;
  }
}

TEST(Md5, WideTextIsDigestedInTheOemPage) {
  // "中" in code page 936 is D6 D0.
  EXPECT_EQ(
      Md5HexOfWide(L"中", 1), std::wstring(L"") + [] {
        // The expected value comes from the narrow function over the two code page bytes, so a
        // digest over UTF-8 or over the wide characters would not match. Hex digits are ASCII, so
        // copying them one by one into a wide string is enough.
        std::string hex = Md5HexString("\xD6\xD0", 1);
        return std::wstring(hex.begin(), hex.end());
      }());
  EXPECT_EQ(Md5HexOfWide(L"abc", 0), L"900150983CD24FB0D6963F7D28E17F72");
}

class Md5Files : public scratch::ScratchFolder {
 protected:
  // name is UTF-8; the path is returned wide, as the helpers take it.
  std::wstring Write(const std::string& name, const std::string& bytes) {
    // The qualifier is needed: a plain Write would find this method again and recurse without end.
    ScratchFolder::Write(name, bytes);
    return WPath(name);
  }
};

TEST_F(Md5Files, FileDigestEqualsTextDigest) {
  // 5000 bytes are four full reads and a last one of 904, so a short final read is covered too.
  std::string big(5000, 'x');  // several 1024-byte reads
  std::wstring path = Write("big.bin", big);
  EXPECT_EQ(
      Md5HexOfFile(path), std::wstring(L"") + [&] {
        std::string hex = Md5HexString(big, 1);
        return std::wstring(hex.begin(), hex.end());
      }());
  std::wstring chinese = Write("录音.bin", "abc");
  EXPECT_EQ(Md5HexOfFile(chinese), L"900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(Md5Files, UnreadableFileFailsAndLeavesNoStaleDigest) {
  unsigned char digest[16];
  // A digest left over from an earlier call must not survive.
  MD5String("abc", digest);
  EXPECT_FALSE(MD5File((root_ / "missing.bin").wstring().c_str(), digest));
  for (unsigned char byte : digest) EXPECT_EQ(byte, 0);

  MD5String("abc", digest);
  EXPECT_FALSE(MD5File(root_.wstring().c_str(), digest));  // a folder opens but cannot be read
  for (unsigned char byte : digest) EXPECT_EQ(byte, 0);

  // A failure gives 32 zeros, not an empty text, so a caller cannot detect it by testing for
  // empty.
  EXPECT_EQ(Md5HexOfFile((root_ / "missing.bin").wstring()), std::wstring(32, L'0'));
  std::wstring present = Write("a.bin", "a");
  EXPECT_TRUE(MD5File(present.c_str(), digest));
}

TEST_F(Md5Files, SameMd5ComparesContentsAndRefusesUnreadableFiles) {
  std::wstring a = Write("a.bin", "same");
  std::wstring b = Write("b.bin", "same");
  std::wstring c = Write("c.bin", "other");
  EXPECT_TRUE(FilesHaveSameMd5(a, a));
  EXPECT_TRUE(FilesHaveSameMd5(a, b));
  EXPECT_FALSE(FilesHaveSameMd5(a, c));
  // Failed reads leave all-zero digests, which would compare equal to each other. FilesHaveSameMd5
  // therefore has to check that both reads succeeded, and not just compare.
  EXPECT_FALSE(FilesHaveSameMd5(a, (root_ / "missing").wstring()));
  // Two unreadable paths are not equal files.
  EXPECT_FALSE(FilesHaveSameMd5((root_ / "x").wstring(), (root_ / "y").wstring()));
}

}  // namespace
