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
