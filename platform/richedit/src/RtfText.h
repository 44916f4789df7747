// Rich text here carries the characters, paragraph and line marks and tabs
// of an RTF document with the character formats of its runs (bold, italic,
// underline, strike-through, colour from the colour table, size, face from
// the font table); other formatting words and destinations (styles,
// pictures) are dropped. Writing makes a document whose font 0 is the
// field's own face, with an entry for each face a run sets. Bytes that are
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

// Text in the document's default font takes no face of its own when that
// font is `defaultFace` (the field's face), so what was written reads back
// the same.
RtfContent rtfToContent(const std::string& bytes, const std::wstring& defaultFace);
std::wstring rtfToText(const std::string& bytes);
// `runs` cover `text` (none: plain).
std::string textToRtf(const std::wstring& text, const std::wstring& face, const std::vector<FormatRun>& runs = {});

}  // namespace richedit
