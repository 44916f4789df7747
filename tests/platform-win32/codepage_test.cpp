// kernel32's code-page conversions: GBK for the ANSI and OEM pages, UTF-8,
// counting, short buffers and characters a page cannot hold.
#include "win32/codepage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Converts in two passes: a null buffer of size 0 only asks for the count, then the same call
// fills a string of that size. The second result has to match the first, so each use also checks
// that counting and converting agree. The length is passed explicitly, so no terminator is
// counted.
std::wstring ToWide(UINT page, const std::string& bytes) {
  const int n = MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  EXPECT_EQ(MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
  return out;
}

// Works in the same two passes as ToWide. usedDefault goes to the converting call only, so the
// flag a test reads comes from the real conversion and not from the count.
std::string ToNarrow(UINT page, const std::wstring& text, BOOL* usedDefault = nullptr) {
  const int n = WideCharToMultiByte(page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  EXPECT_EQ(
      WideCharToMultiByte(page, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, usedDefault), n);
  return out;
}

const char kGbkRecorder[] = "Velmora\xb5\xe7\xc4\xd4\xc2\xbc\xd2\xf4\xc8\xed\xbc\xfe";  // Velmora电脑录音软件
// The same text as kGbkRecorder: each Chinese character takes three bytes here and two there, so
// the two constants differ in length (25 bytes against 19).
const char kUtf8Recorder[] = "Velmora\xe7\x94\xb5\xe8\x84\x91\xe5\xbd\x95\xe9\x9f\xb3\xe8\xbd\xaf\xe4\xbb\xb6";

TEST(CodePage, TextsOfTheSystemRoundTrip) {
  EXPECT_EQ(ToWide(CP_ACP, kGbkRecorder), L"Velmora电脑录音软件");
  EXPECT_EQ(ToWide(CP_UTF8, kUtf8Recorder), L"Velmora电脑录音软件");
  // CP_ACP, CP_OEMCP and 936 all have to use the same table, so one byte string serves for the
  // three of them.
  EXPECT_EQ(ToNarrow(CP_OEMCP, L"Velmora电脑录音软件"), kGbkRecorder);
  EXPECT_EQ(ToNarrow(936, L"Velmora电脑录音软件"), kGbkRecorder);
  EXPECT_EQ(ToNarrow(CP_UTF8, L"Velmora电脑录音软件"), kUtf8Recorder);
  // UTF-8 can hold any character, so this list includes one beyond the BMP, which is a single
  // wchar_t here.
  for (const wchar_t* text : {L"磁盘空间不足。", L"执行中...", L"提示", L"€ 5", L"𝄞 beyond the BMP"}) {
    EXPECT_EQ(ToWide(CP_UTF8, ToNarrow(CP_UTF8, text)), text);
  }
  // These texts are limited to characters that the code page can hold. Anything else would come
  // back as '?' and break the round trip.
  for (const wchar_t* text : {L"磁盘空间不足。", L"执行中...", L"宋体 微软雅黑", L"€"}) {
    EXPECT_EQ(ToWide(CP_ACP, ToNarrow(CP_ACP, text)), text);
  }
}

TEST(CodePage, TerminatedInputCountsTheTerminator) {
  wchar_t out[16];
  // A length of -1 means that the input ends at its zero, and the zero is converted too: four
  // bytes make two characters, plus the terminator gives 3.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xb4\xc5\xc5\xcc", -1, nullptr, 0), 3);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xb4\xc5\xc5\xcc", -1, out, 16), 3);
  EXPECT_STREQ(out, L"磁盘");
  char narrow[16];
  // One character of three UTF-8 bytes plus the terminator gives 4.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"录", -1, narrow, 16, nullptr, nullptr), 4);
  EXPECT_STREQ(narrow, "\xe5\xbd\x95");
}

TEST(CodePage, ShortBufferFailsWithInsufficientBuffer) {
  wchar_t wide[3];
  SetLastError(0);
  // Four characters do not fit in three units. The call fails as a whole and returns 0, not the
  // number that would have fitted.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcd", 4, wide, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  char narrow[3];
  SetLastError(0);
  // Two characters need four bytes in this page, one more than the buffer has.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"磁盘", 2, narrow, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// A return of 0 does not say what was wrong, so each case pairs a call with its error: an
// unsupported page, a null or empty source, a null target with a size, a default character given
// for UTF-8, or an unsupported flag.
TEST(CodePage, BadArgumentsFail) {
  wchar_t wide[8];
  struct Case {
    std::function<int()> call;
    DWORD error;
  } cases[] = {
      {[&] { return MultiByteToWideChar(1252, 0, "a", 1, wide, 8); }, ERROR_INVALID_PARAMETER},
      {[&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, wide, 8); }, ERROR_INVALID_PARAMETER},
      {[&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 8); }, ERROR_INVALID_PARAMETER},
      {[&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 8); }, ERROR_INVALID_PARAMETER},
      {[&] { return MultiByteToWideChar(CP_UTF8, 8, "a", 1, wide, 8); }, ERROR_INVALID_FLAGS},
      {[&] { return WideCharToMultiByte(CP_UTF8, 0, L"a", 1, nullptr, 0, "?", nullptr); }, ERROR_INVALID_PARAMETER},
      {[&] { return WideCharToMultiByte(65000, 0, L"a", 1, nullptr, 0, nullptr, nullptr); }, ERROR_INVALID_PARAMETER},
      {[&] { return WideCharToMultiByte(CP_ACP, 4, L"a", 1, nullptr, 0, nullptr, nullptr); }, ERROR_INVALID_FLAGS},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Cleared for each case, as otherwise a call that sets no error could pass on the one left by
    // the case before.
    SetLastError(0);
    EXPECT_EQ(cases[i].call(), 0) << "case " << i;
    EXPECT_EQ(GetLastError(), cases[i].error) << "case " << i;
  }
}

TEST(CodePage, UnmappableCharactersBecomeTheDefaultCharacter) {
  BOOL used = FALSE;
  EXPECT_EQ(ToNarrow(CP_ACP, L"a😀b", &used), "a?b");
  EXPECT_TRUE(used);
  // The flag is still TRUE from the call above, so this shows that it is also written when nothing
  // was replaced.
  EXPECT_EQ(ToNarrow(CP_ACP, L"ab", &used), "ab");
  EXPECT_FALSE(used);
  char out[8] = {};
  // A default character from the caller takes the place of '?'.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\x1F600", 1, out, 8, "*", nullptr), 1);
  EXPECT_EQ(out[0], '*');
  // Not a Unicode scalar value: written as U+FFFD in UTF-8.
  const wchar_t bad[] = {L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), 0};
  // Each of the two bad units becomes its own three-byte U+FFFD, and neither ends the conversion.
  EXPECT_EQ(ToNarrow(CP_UTF8, bad), "a\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(CodePage, UndecodableBytesBecomeReplacementCharacters) {
  // The lead byte 0xC3 is not followed by a continuation byte, so it alone is replaced and the '('
  // after it is kept.
  EXPECT_EQ(ToWide(CP_UTF8, "a\xff\xc3(b"), L"a\xFFFD\xFFFD(b");
  // The two bytes left of a three-byte sequence give one replacement each, not one for the whole
  // sequence.
  EXPECT_EQ(ToWide(CP_UTF8, "\xe5\xbd"), L"\xFFFD\xFFFD");                            // cut sequence
  // C0 AF is a two-byte spelling of '/'. It must not decode to that character, so the check looks
  // only for a slash in the result.
  EXPECT_EQ(ToWide(CP_UTF8, "\xc0\xaf\xed\xa0\x80").find(L'/'), std::wstring::npos);  // overlong, surrogate
  EXPECT_EQ(ToWide(CP_ACP, "\xb4\xc5\xff\xb4"), L"磁\xFFFD\xFFFD");                   // stray byte and a cut pair
}

TEST(CodePage, ConcurrentCallsDoNotInterfere) {
  std::vector<std::thread> threads;
  // Each thread counts in its own element, and the elements are read after the joins, so the
  // counters need no lock.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 300; ++i) {
        char gbk[64];
        wchar_t back[64];
        const int n = WideCharToMultiByte(CP_ACP, 0, L"执行中...", -1, gbk, 64, nullptr, nullptr);
        const int m = MultiByteToWideChar(CP_OEMCP, 0, gbk, n, back, 64);
        // Three characters of two bytes, three dots and the terminator make 10 bytes; back in wide
        // form they are 3 + 3 + 1 = 7 units.
        if (n != 10 || m != 7 || std::wstring(back) != L"执行中...") ++failures[static_cast<size_t>(t)];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
