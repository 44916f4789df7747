/*
 * Converts between RTF bytes and text with format runs. Reading makes one pass over a stack of
 * groups: control words change the top group or the shared font and colour tables, and text goes
 * through one function that drops it in skipped groups, pairs surrogates and extends the last run
 * or opens a new one. Bytes given in hex wait in a buffer that must be decoded before the font or
 * group changes, since the font picks the code page. Input without the RTF signature is taken as
 * plain text. Writing collects colours and faces first, then gives each formatted run its own
 * group.
 */
#include "RtfText.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <vector>

#include "TextStore.h"
#include "crt/utf8.h"
#include "win32/codepage.h"

namespace richedit {
namespace {

// Names whose whole group is left out of the text. fldinst is among them but the word for a
// field's result is not, so a field keeps its result and loses its instruction.
bool isIgnoredDestination(const std::string& word) {
  static const char* const kNames[] = {"colortbl",
                                       "stylesheet",
                                       "info",
                                       "pict",
                                       "object",
                                       "header",
                                       "footer",
                                       "headerl",
                                       "headerr",
                                       "footerl",
                                       "footerr",
                                       "listtable",
                                       "listoverridetable",
                                       "rsidtbl",
                                       "generator",
                                       "xmlnstbl",
                                       "themedata",
                                       "colorschememapping",
                                       "latentstyles",
                                       "datastore",
                                       "filetbl",
                                       "revtbl",
                                       "fldinst"};
  for (const char* name : kNames)
    if (word == name) return true;
  return false;
}

constexpr wchar_t kReplacement = 0xFFFD;

bool isHighSurrogate(long cp) { return cp >= 0xD800 && cp <= 0xDBFF; }
bool isLowSurrogate(long cp) { return cp >= 0xDC00 && cp <= 0xDFFF; }
bool isScalarValue(long cp) { return cp >= 0 && cp <= 0x10FFFF && !isHighSurrogate(cp) && !isLowSurrogate(cp); }

std::wstring decodeBytes(const std::string& bytes, unsigned codePage) {
  if (bytes.empty()) return {};
  // The first call only measures. The length is passed explicitly, so the count holds no
  // terminator and a zero byte in the input does not cut it short.
  const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n > 0) {
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
  }
  std::wstring latin1;  // a code page we cannot convert: bytes as Latin-1
  for (unsigned char b : bytes) latin1.push_back(static_cast<wchar_t>(b));
  return latin1;
}

// The code page of a font's character set; 0 when the document's applies.
unsigned codePageOfCharset(long charset) {
  switch (charset) {
    case 0: return 1252;
    case 134: return 936;
    default: return 0;
  }
}

// Holds references to the input and the default face, so both must outlive it. read resets
// nothing, so an object serves one call.
class RtfReader {
 public:
  RtfReader(const std::string& in, const std::wstring& defaultFace) : in_(in), defaultFace_(defaultFace) {}

  RtfContent read() {
    // The base group holds the state outside all braces, so groups_.back() is valid from the first
    // character on.
    groups_.push_back(Group{});
    while (i_ < in_.size()) {
      const char c = in_[i_];
      if (c == '{') {
        // Decoded before the stack changes, because codePageHere looks at the top group's font.
        flushBytes();
        // A new group starts as a copy, so it inherits format, font, fallback count and skipping,
        // and the pop at its end brings the outer ones back. Only the star mark starts afresh.
        groups_.push_back(groups_.back());
        groups_.back().starDestination = false;
        ++i_;
      } else if (c == '}') {
        flushBytes();
        // Only the end of the table itself closes an entry here, for a last name without its ';'.
        // At the end of an entry's own group the parent is still in the table.
        if (groups_.back().fontTable && !(groups_.size() > 1 && groups_[groups_.size() - 2].fontTable)) endFontEntry();
        // An extra closing brace leaves the base group in place.
        if (groups_.size() > 1) groups_.pop_back();
        ++i_;
      } else if (c == '\\') {
        controlWord();
      } else if (c == '\r' || c == '\n') {
        // The buffer is left alone here, so a character whose hex bytes are split over two lines
        // is still decoded whole.
        ++i_;
      } else if (c == ';' && groups_.back().colorTable) {
        // Each ';' ends an entry, even an empty one: in "{\colortbl ;\red255;}" the first makes
        // entry 0 the value 0, the second makes entry 1 the value 0xFF.
        colors_.push_back(color_);
        color_ = 0;
        ++i_;
      } else if (groups_.back().fontTable) {
        fontTableCharacter(c);
        ++i_;
      } else {
        flushBytes();
        ++i_;
        if (skipFallback()) continue;
        emit(static_cast<unsigned char>(c));
      }
    }
    flushBytes();
    // The input ended before the low half came.
    if (highPending_) out_.back() = kReplacement;
    return RtfContent{out_, runs_};
  }

 private:
  struct Group {
    bool skip = false;
    bool starDestination = false;
    bool colorTable = false;
    bool fontTable = false;
    int uc = 1;
    RunFormat format;
    long font = -1;  // -1: the document's default font
  };

  bool skipping() const { return groups_.back().skip; }

  // Characters standing in for the last \u in readers without Unicode.
  bool skipFallback() {
    if (fallbackLeft_ <= 0) return false;
    --fallbackLeft_;
    return true;
  }

  // A character of the text. \u gives UTF-16 units: a high surrogate waits
  // for its low one; whatever is no Unicode scalar value, a surrogate
  // without its pair among them, becomes U+FFFD.
  void emit(long ch) {
    if (skipping()) return;
    if (highPending_) {
      highPending_ = false;
      if (isLowSurrogate(ch)) {
        // In hex, D83D then DE00 gives 10000 + (3D << 10) + 200 = 1F600, which needs a wchar_t
        // wider than 16 bits. It overwrites the high half already stored and no run grows, so the
        // run lengths still add up to the size of out_.
        out_.back() = static_cast<wchar_t>(0x10000 + ((out_.back() - 0xD800) << 10) + (ch - 0xDC00));
        return;
      }
      out_.back() = kReplacement;
    }
    if (isHighSurrogate(ch)) highPending_ = true;
    else if (!isScalarValue(ch)) ch = kReplacement;
    out_.push_back(static_cast<wchar_t>(ch));
    // Runs are compared by format, not by group, so a brace that changes nothing does not split
    // one.
    const RunFormat f = formatHere();
    if (!runs_.empty() && runs_.back().format == f) ++runs_.back().length;
    else runs_.push_back(FormatRun{1, f});
  }

  // The group's format with its font's face. Text in the document's
  // default font follows the field's own face when the two are the same
  // face; any other font of the table sets its face on the run.
  RunFormat formatHere() const {
    RunFormat f = groups_.back().format;
    const long font = groups_.back().font < 0 ? defaultFont_ : groups_.back().font;
    const auto found = fonts_.find(font);
    // A font number the table lacks sets no face.
    if (found == fonts_.end()) return f;
    if (font == defaultFont_ && found->second.face == defaultFace_) return f;
    f.mask |= CFM_FACE;
    f.face = found->second.face;
    return f;
  }

  unsigned codePageHere() const {
    // A name in the table is decoded with its own entry's character set, which is not in fonts_
    // until the entry ends.
    if (groups_.back().fontTable) return entry_.codePage ? entry_.codePage : codePage_;
    const long font = groups_.back().font < 0 ? defaultFont_ : groups_.back().font;
    const auto found = fonts_.find(font);
    return found != fonts_.end() && found->second.codePage ? found->second.codePage : codePage_;
  }

  // The font table: entries "\fN ... Name;", each maybe in its own group;
  // starred groups inside an entry (alternative names, panose) are not
  // part of the name.
  void fontTableCharacter(char c) {
    if (groups_.back().starDestination) return;
    // Hex bytes read before this character belong ahead of it in the name.
    flushBytes();
    if (c == ';') {
      endFontEntry();
      return;
    }
    if (skipFallback()) return;
    entry_.name.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  }

  void endFontEntry() {
    // Called at a ';', at the next \f and at the table's end. The number goes back to -1 once an
    // entry is stored, so the later calls do not store it again.
    if (entry_.number < 0) return;
    std::wstring name = entry_.name;
    const auto notSpace = [](wchar_t ch) { return ch != L' '; };
    name.erase(name.begin(), std::find_if(name.begin(), name.end(), notSpace));
    name.erase(std::find_if(name.rbegin(), name.rend(), notSpace).base(), name.end());
    // A number defined twice keeps the later entry.
    fonts_[entry_.number] = Font{name, entry_.codePage};
    entry_ = Entry{};
  }

  // A character-format word: on with no number or a non-zero one.
  bool formatWord(const std::string& word, bool hasNumber, long number) {
    RunFormat& f = groups_.back().format;
    const bool on = !hasNumber || number != 0;
    // mask tells that an attribute is set at all, effects tells its value: \b0 adds CFM_BOLD and
    // clears CFE_BOLD, which is not the same as never naming bold.
    auto effect = [&](DWORD mask, DWORD bit, bool set) {
      f.mask |= mask;
      f.effects = set ? (f.effects | bit) : (f.effects & ~bit);
    };
    if (word == "b") effect(CFM_BOLD, CFE_BOLD, on);
    else if (word == "i") effect(CFM_ITALIC, CFE_ITALIC, on);
    else if (word == "ul") effect(CFM_UNDERLINE, CFE_UNDERLINE, on);
    else if (word == "ulnone") effect(CFM_UNDERLINE, CFE_UNDERLINE, false);
    else if (word == "strike") effect(CFM_STRIKEOUT, CFE_STRIKEOUT, on);
    else if (word == "plain") {
      // The font number is held outside the format, so it needs its own reset.
      f = RunFormat{};
      groups_.back().font = -1;
    } else if (word == "f" && hasNumber) groups_.back().font = number;
    else if (word == "fs" && hasNumber) {
      f.mask |= CFM_SIZE;
      // Half points to twips, held to what the field can draw.
      f.height = static_cast<LONG>(std::clamp(number, 1L, static_cast<long>(kMaxRunHeight / 10)) * 10);
    } else if (word == "cf" && hasNumber) {
      f.mask |= CFM_COLOR;
      // Entry 0 of the table is "auto"; so is an entry it lacks.
      if (number > 0 && static_cast<size_t>(number) < colors_.size()) {
        f.color = colors_[static_cast<size_t>(number)];
        f.effects &= ~CFE_AUTOCOLOR;
      } else {
        // The automatic colour carries none of its own, as when it is set
        // through the field, so that the same look reads back the same.
        f.color = 0;
        f.effects |= CFE_AUTOCOLOR;
      }
    } else {
      return false;
    }
    return true;
  }

  void flushBytes() {
    if (bytes_.empty()) return;
    // All waiting bytes are converted in one go, since a character of code page 936 may take two:
    // \'b0\'a1 is one character.
    const std::wstring text = decodeBytes(bytes_, codePageHere());
    bytes_.clear();
    if (groups_.back().fontTable) {
      // Added without looking for ';', so one written as \'3b stays in the name instead of ending
      // the entry.
      if (!groups_.back().starDestination) entry_.name += text;
      return;
    }
    for (wchar_t ch : text) emit(ch);
  }

  void controlWord() {
    ++i_;  // the backslash
    if (i_ >= in_.size()) return;
    const char c = in_[i_];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++i_;
      if (c == '\'') {
        // An escape cut short by the end of the input adds nothing.
        if (i_ + 2 <= in_.size()) {
          const std::string hex = in_.substr(i_, 2);
          i_ += 2;
          if (skipFallback()) return;
          // The font table is skipped as text, but the bytes of its names are still needed.
          if (!skipping() || groups_.back().fontTable)
            bytes_.push_back(static_cast<char>(std::strtol(hex.c_str(), nullptr, 16)));
        }
        return;
      }
      // A hex escape has returned by now without flushing, so that neighbouring bytes can pile up.
      flushBytes();
      if (c == '*') {
        groups_.back().starDestination = true;
        // The group is skipped whatever word follows the star, so starred destinations need no
        // entry in the list of names.
        groups_.back().skip = true;
      } else if (c == '\\' || c == '{' || c == '}') {
        if (skipFallback()) return;
        if (groups_.back().fontTable && !groups_.back().starDestination) entry_.name.push_back(static_cast<wchar_t>(c));
        else emit(static_cast<wchar_t>(c));
      } else if (c == '~') {
        emit(0xA0);
      } else if (c == '_') {
        // The non-breaking hyphen becomes a plain one.
        emit(L'-');
      } else if (c == '\r' || c == '\n') {
        // An escaped line break counts as \par, unlike a bare one.
        emit(kBreak);
      }
      return;
    }
    std::string word;
    while (i_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[i_]))) word.push_back(in_[i_++]);
    bool hasNumber = false;
    long number = 0;
    const size_t numberStart = i_;
    if (i_ < in_.size() && (in_[i_] == '-' || std::isdigit(static_cast<unsigned char>(in_[i_])))) {
      ++i_;
      while (i_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[i_]))) ++i_;
      number = std::strtol(in_.substr(numberStart, i_ - numberStart).c_str(), nullptr, 10);
      hasNumber = true;
    }
    // One space belongs to the word as its delimiter; a second one is text.
    if (i_ < in_.size() && in_[i_] == ' ') ++i_;
    // Must come before the word takes effect: \f would otherwise change the code page of bytes
    // that stand before it.
    flushBytes();
    if (word == "colortbl") {
      // Skipping keeps the table's characters out of the text, while the flag lets read see its
      // ';' and the code below its colour words.
      groups_.back().skip = true;
      groups_.back().colorTable = true;
      return;
    }
    if (word == "fonttbl") {
      groups_.back().skip = true;
      groups_.back().fontTable = true;
      return;
    }
    // Tested ahead of the ordinary words, so that \f opens an entry here instead of choosing a
    // font for text.
    if (groups_.back().fontTable) {
      fontTableWord(word, hasNumber, number);
      return;
    }
    if (word == "deff" && hasNumber) {
      defaultFont_ = number;
      return;
    }
    if (groups_.back().colorTable && hasNumber) {
      // A COLORREF has red in its low byte, then green, then blue. Each word replaces its own byte
      // and keeps the other two.
      if (word == "red") color_ = (color_ & ~0xFFu) | (static_cast<COLORREF>(number) & 0xFF);
      else if (word == "green") color_ = (color_ & ~0xFF00u) | ((static_cast<COLORREF>(number) & 0xFF) << 8);
      else if (word == "blue") color_ = (color_ & ~0xFF0000u) | ((static_cast<COLORREF>(number) & 0xFF) << 16);
      return;
    }
    if (isIgnoredDestination(word)) {
      groups_.back().skip = true;
      return;
    }
    if (formatWord(word, hasNumber, number)) return;
    if (word == "u" && hasNumber) {
      // Units from 8000 hex up are written as negative 16-bit numbers: -10179 + 65536 = 55357,
      // which is D83D.
      emit(number < 0 ? number + 65536 : number);
      // Set after the character itself is out, so that the count applies to what follows.
      fallbackLeft_ = groups_.back().uc;
    } else if (word == "uc" && hasNumber) {
      groups_.back().uc = static_cast<int>(number);
    } else if (word == "ansicpg" && hasNumber) {
      codePage_ = static_cast<unsigned>(number);
    } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
      emit(kBreak);
    } else if (word == "tab") {
      emit(L'\t');
    } else if (word == "emdash") {
      emit(0x2014);
    } else if (word == "endash") {
      emit(0x2013);
    } else if (word == "bullet") {
      emit(0x2022);
    } else if (word == "lquote") {
      emit(0x2018);
    } else if (word == "rquote") {
      emit(0x2019);
    } else if (word == "ldblquote") {
      emit(0x201C);
    } else if (word == "rdblquote") {
      emit(0x201D);
    }
  }

  void fontTableWord(const std::string& word, bool hasNumber, long number) {
    if (groups_.back().starDestination) return;
    if (word == "f" && hasNumber) {
      // A new number also closes an entry that had no ';'.
      endFontEntry();
      entry_.number = number;
    } else if (word == "fcharset" && hasNumber) {
      entry_.codePage = codePageOfCharset(number);
    } else if (word == "u" && hasNumber) {
      const long cp = number < 0 ? number + 65536 : number;
      entry_.name.push_back(isScalarValue(cp) ? static_cast<wchar_t>(cp) : kReplacement);
      fallbackLeft_ = groups_.back().uc;
    } else if (word == "uc" && hasNumber) {
      groups_.back().uc = static_cast<int>(number);
    }
  }

  struct Font {
    std::wstring face;
    unsigned codePage = 0;
  };
  // The entry being read; number is -1 while none is open.
  struct Entry {
    long number = -1;
    std::wstring name;
    unsigned codePage = 0;
  };

  const std::string& in_;
  const std::wstring& defaultFace_;
  std::map<long, Font> fonts_;
  Entry entry_;
  long defaultFont_ = 0;
  size_t i_ = 0;
  std::vector<Group> groups_;
  std::wstring out_;
  std::vector<FormatRun> runs_;
  std::vector<COLORREF> colors_;
  COLORREF color_ = 0;
  std::string bytes_;
  unsigned codePage_ = 1252;
  int fallbackLeft_ = 0;
  // The text ends in a high surrogate waiting for its low one.
  bool highPending_ = false;
};

void appendEscaped(std::string& out, wchar_t ch) {
  if (ch == L'\\' || ch == L'{' || ch == L'}') {
    out.push_back('\\');
    out.push_back(static_cast<char>(ch));
  } else if (ch >= 0x20 && ch < 0x7F) {
    out.push_back(static_cast<char>(ch));
  } else {
    auto unit = [&](unsigned u) {
      out += "\\u" + std::to_string(u >= 0x8000 ? static_cast<long>(u) - 65536 : static_cast<long>(u)) + "?";
    };
    // What is no Unicode scalar value is written as U+FFFD, as it reads.
    const unsigned cp = isScalarValue(static_cast<long>(ch)) ? static_cast<unsigned>(ch) : kReplacement;
    if (cp > 0xFFFF) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
}

}  // namespace

RtfContent rtfToContent(const std::string& bytes, const std::wstring& defaultFace) {
  size_t start = 0;
  while (start < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[start]))) ++start;
  if (bytes.compare(start, 5, "{\\rtf") != 0) {
    std::wstring text;
    // Strict UTF-8 goes first because it can refuse the bytes. decodeBytes accepts whatever it
    // gets, so trying it first would leave UTF-8 no turn.
    if (!crt::Utf8ToWideStrict(bytes, text)) text = decodeBytes(bytes, CP_ACP);
    text = normaliseBreaks(text);
    return RtfContent{text, {FormatRun{static_cast<long>(text.size()), RunFormat{}}}};
  }
  return RtfReader(bytes, defaultFace).read();
}

// The default face affects only the runs, which are dropped here, so none is passed.
std::wstring rtfToText(const std::string& bytes) { return rtfToContent(bytes, {}).text; }

std::string textToRtf(const std::wstring& text, const std::wstring& face, const std::vector<FormatRun>& runs) {
  // The colours the runs name, in a table whose entry 0 is "auto".
  std::vector<COLORREF> colors;
  for (const FormatRun& r : runs)
    if ((r.format.mask & CFM_COLOR) && !(r.format.effects & CFE_AUTOCOLOR) &&
        std::find(colors.begin(), colors.end(), r.format.color) == colors.end())
      colors.push_back(r.format.color);
  // The field's face is font 0, the default; each face a run sets has
  // its own entry after it, even one of the same name, so that reading
  // the document back sets it on those runs again.
  std::vector<std::wstring> faces;
  for (const FormatRun& r : runs)
    if ((r.format.mask & CFM_FACE) && std::find(faces.begin(), faces.end(), r.format.face) == faces.end())
      faces.push_back(r.format.face);
  std::string out = "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl";
  auto fontEntry = [&](size_t number, const std::wstring& name) {
    out += "{\\f" + std::to_string(number) + "\\fnil ";
    for (wchar_t ch : name) {
      if (ch == L';') out += "\\'3b";  // a bare one would end the name
      else appendEscaped(out, ch);
    }
    out += ";}";
  };
  fontEntry(0, face);
  for (size_t k = 0; k < faces.size(); ++k) fontEntry(k + 1, faces[k]);
  out += "}";
  if (!colors.empty()) {
    // The bare ';' is entry 0, "auto", which moves the first collected colour to index 1.
    out += "{\\colortbl ;";
    for (COLORREF c : colors)
      out += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) + "\\blue" +
             std::to_string((c >> 16) & 0xFF) + ";";
    out += "}";
  }
  out += "\\uc1\\pard\\f0 ";
  auto appendText = [&](size_t from, size_t to) {
    // Bounded by the text as well, so runs that add up to more than its length read nothing past
    // the end.
    for (size_t k = from; k < to && k < text.size(); ++k) {
      const wchar_t ch = text[k];
      // The newline ends the control word, and the reader ignores it as text.
      if (ch == kBreak) out += "\\par\n";
      else if (ch == L'\t') out += "\\tab ";
      else appendEscaped(out, ch);
    }
  };
  size_t at = 0;
  for (const FormatRun& r : runs) {
    const size_t end = at + static_cast<size_t>(r.length);
    const RunFormat& f = r.format;
    if (f.mask == 0) {
      appendText(at, end);
    } else {
      // The group confines the run's words, so the next run starts again from the plain state.
      out += "{";
      // An attribute that is set but off is written out as off, so that its mask bit comes back on
      // reading.
      if (f.mask & CFM_BOLD) out += (f.effects & CFE_BOLD) ? "\\b" : "\\b0";
      if (f.mask & CFM_ITALIC) out += (f.effects & CFE_ITALIC) ? "\\i" : "\\i0";
      if (f.mask & CFM_UNDERLINE) out += (f.effects & CFE_UNDERLINE) ? "\\ul" : "\\ulnone";
      if (f.mask & CFM_STRIKEOUT) out += (f.effects & CFE_STRIKEOUT) ? "\\strike" : "\\strike0";
      if (f.mask & CFM_COLOR) {
        const auto found = std::find(colors.begin(), colors.end(), f.color);
        // With one colour collected, a run naming it gets \cf1, and an automatic one gets \cf0.
        const long index = (f.effects & CFE_AUTOCOLOR) || found == colors.end() ? 0 : (found - colors.begin()) + 1;
        out += "\\cf" + std::to_string(index);
      }
      // Twips to half points: 240 is written as \fs24, which reads back as 240.
      if (f.mask & CFM_SIZE) out += "\\fs" + std::to_string(f.height / 10);
      if (f.mask & CFM_FACE)
        out += "\\f" + std::to_string((std::find(faces.begin(), faces.end(), f.face) - faces.begin()) + 1);
      // Ends the control word before it, so that text beginning with a letter or digit does not
      // run into it.
      out += " ";
      appendText(at, end);
      out += "}";
    }
    at = end;
  }
  // Without runs the whole text is written plain; otherwise whatever lies past the last run is.
  if (runs.empty()) appendText(0, text.size());
  else appendText(at, text.size());
  out += "}";
  return out;
}

}  // namespace richedit
