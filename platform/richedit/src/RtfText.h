// Rich text here carries the characters, paragraph and line marks and tabs
// of an RTF document with the character formats of its runs (bold, italic,
// underline, strike-through, colour from the colour table, size); other
// formatting words and destinations (fonts, styles, pictures) are dropped.
// Writing makes a document of one font with those runs. Bytes that are
// not RTF are read as plain text (UTF-8, else the ANSI code page).
#pragma once

#include <string>
#include <vector>

#include "FormatRuns.h"

namespace richedit {

struct RtfContent {
  std::wstring text;            // breaks as kBreak
  std::vector<FormatRun> runs;  // over the text
};

RtfContent rtfToContent(const std::string& bytes);
std::wstring rtfToText(const std::string& bytes);
// `runs` cover `text` (none: plain).
std::string textToRtf(const std::wstring& text, const std::wstring& face, const std::vector<FormatRun>& runs = {});

}  // namespace richedit
