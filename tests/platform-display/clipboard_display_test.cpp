// The clipboard between processes over the X CLIPBOARD selection: text set
// by one program's window is read back by another, Chinese included; line
// ends are CRLF in the program and LF for other X clients.
#include "support/display/display_helper.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <atomic>
#include <optional>
#include <utility>

#include "support/Process.h"
#include "support/ClipboardText.h"
#include "support/display/x_clipboard.h"

namespace {

const char kChinese[] = "录音 – 剪贴板 ✓ 测试";

std::wstring wide(const char* utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
  out.resize(out.size() - 1);
  return out;
}

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display"; }
};

TEST_F(Clipboard, TextFromAnotherProcessArrivesIntact) {
  test_support::Command command;
  command.args = {DISPLAY_PROBE, "clipboard-hold", kChinese};
  command.in = test_support::Stream::Pipe();
  test_support::Process probe(command);
  ASSERT_TRUE(probe.Started()) << probe.Error();
  // The probe prints "ready" on its standard output, which is ours; wait
  // until it owns the selection instead.
  Display* d = userDisplay();
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  ASSERT_TRUE(pumpUntil([&] {
    XSync(d, False);
    const Window owner = XGetSelectionOwner(d, clipboard);
    return owner != 0;  // nobody else in this test owns it
  }));
  pumpFor(100);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(test_support::ClipboardText(), wide(kChinese));
  probe.CloseInput();
  probe.Wait();
}

TEST_F(Clipboard, TextWeSetIsReadByAnotherProcess) {
  ASSERT_TRUE(test_support::SetClipboardText(wide(kChinese)));
  // The other process asks while we serve the selection from our loop.
  std::string output;
  std::thread reader([&] {
    test_support::Command command;
    command.args = {DISPLAY_PROBE, "clipboard-read"};
    output = test_support::Run(command).out;
  });
  std::atomic<bool> finished{false};
  std::thread waiter([&] {
    reader.join();
    finished = true;
  });
  EXPECT_TRUE(pumpUntil([&] { return finished.load(); }, 10000));
  waiter.join();
  EXPECT_EQ(output, kChinese);
  // Our own reads come from memory.
  EXPECT_EQ(test_support::ClipboardText(), wide(kChinese));
}

// STRING is Latin-1: the text in it when it fits, a refusal when it does
// not; UTF8_STRING always carries the whole text in UTF-8.
TEST_F(Clipboard, StringRequestsGetLatin1AndUtf8RequestsGetUtf8) {
  Display* d = userDisplay();
  const Atom string = XInternAtom(d, "STRING", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const std::string latin =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xC3\xBF!";  // "Grüße ÿ!"
  ASSERT_TRUE(test_support::SetClipboardText(wide(latin.c_str())));
  auto asString = test_support::ReadClipboardAs("STRING");
  ASSERT_TRUE(asString.has_value());
  EXPECT_EQ(asString->first, string);
  EXPECT_EQ(asString->second,
            "Gr\xFC\xDF"
            "e \xFF!");
  auto asUtf8 = test_support::ReadClipboardAs("UTF8_STRING");
  ASSERT_TRUE(asUtf8.has_value());
  EXPECT_EQ(asUtf8->first, utf8);
  EXPECT_EQ(asUtf8->second, latin);

  ASSERT_TRUE(test_support::SetClipboardText(wide(kChinese)));
  EXPECT_FALSE(test_support::ReadClipboardAs("STRING").has_value()) << "Chinese does not fit Latin-1";
  asUtf8 = test_support::ReadClipboardAs("UTF8_STRING");
  ASSERT_TRUE(asUtf8.has_value());
  EXPECT_EQ(asUtf8->second, kChinese);
}

// Line ends: CRLF, as the program's clipboard text has them, reaches other
// X clients as LF under every text target; a CR alone is no line end and
// stays. The program reads its own text back as it set it.
TEST_F(Clipboard, OtherClientsReadLinesEndingInLf) {
  ASSERT_TRUE(test_support::SetClipboardText(L"one\r\ntwo\r\n\r\nthree\rfour\r\n"));
  for (const char* target : {"UTF8_STRING", "TEXT", "STRING"}) {
    SCOPED_TRACE(target);
    const auto read = test_support::ReadClipboardAs(target);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->second, "one\ntwo\n\nthree\rfour\n");
  }
  EXPECT_EQ(test_support::ClipboardText(), L"one\r\ntwo\r\n\r\nthree\rfour\r\n");
}

// Text of another X client, lines ending in LF (or already in CRLF), reads
// with CRLF line ends, as Windows programs expect of CF_UNICODETEXT.
TEST_F(Clipboard, AnotherClientsLinesArriveEndingInCrLf) {
  test_support::ForeignClipboardText other("录音\nline\r\n\nend\n");
  ASSERT_TRUE(pumpUntil([&] { return other.Owning(); }));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(test_support::ClipboardText(), wide("录音\r\nline\r\n\r\nend\r\n"));
}

TEST_F(Clipboard, CallsNeedAnOpenClipboard) {
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_FALSE(CloseClipboard());
}

}  // namespace
