// Rich text carries plain text: a document's characters, paragraph marks,
// Unicode and code-page escapes come in; formatting is dropped; what goes
// out reads back as the same text.
#include <string>

#include "EngineFixture.h"

namespace {

DWORD CALLBACK Failing(DWORD_PTR, LPBYTE, LONG, LONG* pcb) {
  *pcb = 0;
  return 7;
}

// The engine, fed and read through its streams.
class Stream : public EngineFixture {};

TEST_F(Stream, ReadsTheTextOfADocument) {
  Start();
  const std::string doc =
      "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}"
      "{\\colortbl ;\\red255\\green0\\blue0;}{\\*\\generator Writer 1.0;}"
      "\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs18 \\'c2\\'bc\\'d2\\'f4 \\b bold\\b0  \\{x\\}\\par\n"
      "\\cf1 caf\\u233?\\tab end\\par\n"
      "\\u-10179?\\u-8691?}";
  EXPECT_EQ(StreamIn(doc), 22);
  EXPECT_EQ(Text(), L"录音 bold {x}\r\ncafé\tend\r\n\U0001F60D");
  EXPECT_EQ(host.notices.size(), 1u);
}

TEST_F(Stream, WhatGoesOutReadsBackTheSame) {
  Start();
  const std::wstring text = L"录音 {braces} \\ back\r\nsecond\tline \U0001F44D";
  SetText(text);
  const std::string rtf = StreamOut();
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  SetText(L"");
  StreamIn(rtf);
  EXPECT_EQ(Text(), text);
}

// \u gives UTF-16 units: a pair makes one character; a half without its
// pair, or a value past the last code point, is no character and reads
// as U+FFFD, which is also what goes out again.
TEST_F(Stream, UnicodeEscapesThatAreNoCharacterReadAsReplacement) {
  Start();
  const struct {
    const char* rtf;
    std::wstring text;
  } cases[] = {
      {"{\\rtf1 \\u-10179?\\u-8691?}", L"\U0001F60D"},
      {"{\\rtf1 a\\u-10179?b}", L"a\uFFFDb"},
      {"{\\rtf1 a\\u-10179?}", L"a\uFFFD"},
      {"{\\rtf1 a\\u-8691?b}", L"a\uFFFDb"},
      {"{\\rtf1 \\u-10179?\\u-10179?\\u-8691?}", L"\uFFFD\U0001F60D"},
      {"{\\rtf1 x\\u1216800767?y}", L"x\uFFFDy"},
      {"{\\rtf1 x\\u-100000?y}", L"x\uFFFDy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rtf);
    SetText(L"");
    StreamIn(c.rtf);
    EXPECT_EQ(Text(), c.text);
    const std::string out = StreamOut();
    SetText(L"");
    StreamIn(out);
    EXPECT_EQ(Text(), c.text) << out;
  }
  // Text the program set with such values goes out as U+FFFD.
  SetText(std::wstring(L"a") + static_cast<wchar_t>(0xD83D) + L"b" + static_cast<wchar_t>(0x4876E7FF));
  const std::string out = StreamOut();
  EXPECT_EQ(out.find("\\u-10179?"), std::string::npos) << out;
  SetText(L"");
  StreamIn(out);
  EXPECT_EQ(Text(), L"a\uFFFDb\uFFFD");
}

TEST_F(Stream, PlainBytesAreTakenAsText) {
  Start();
  StreamIn("plain \xe5\xbd\x95\xe9\x9f\xb3\nnext");
  EXPECT_EQ(Text(), L"plain 录音\r\nnext");
}

TEST_F(Stream, SelectionOnlyReplacesTheSelection) {
  Start();
  SetText(L"[--]");
  SetSel(1, 3);
  StreamIn("{\\rtf1 mid}", SF_RTF | SFF_SELECTION);
  EXPECT_EQ(Text(), L"[mid]");
  SetSel(1, 4);
  EXPECT_EQ(StreamOut(SF_RTF | SFF_SELECTION).find("mid}"), StreamOut(SF_RTF | SFF_SELECTION).size() - 4);
}

TEST_F(Stream, AFailingReaderChangesNothing) {
  Start();
  SetText(L"kept");
  EDITSTREAM es{0, 0, &Failing};
  EXPECT_EQ(Send(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es)), 0);
  EXPECT_EQ(es.dwError, 7u);
  EXPECT_EQ(Text(), L"kept");
}

}  // namespace
