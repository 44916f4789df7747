/*
 * Parses INI text into classified lines, answers lookups and edits on them, and joins them again.
 * Classify decides once what a line is, and both Parse and Set build their lines with it, so kind,
 * name and valueAt stay in step with the text. Lookups first find the section's span of line
 * indices and then search keys inside it. A span holds only until lines_ is changed, so each edit
 * looks it up afresh.
 */
#include "ini/IniDocument.h"

#include "ini/IniText.h"

namespace base::ini {

// A line that starts with '[' but has no ']' stays kOther, even if it holds '='. The same goes for
// lines that start with ';' or have no '='.
IniDocument::Line IniDocument::Classify(std::wstring text) {
  Line line;
  std::wstring_view trimmed = TrimBlanks(text);
  if (!trimmed.empty() && trimmed.front() == L'[') {
    // The last ']' closes the name, so "[a]b]" names the section "a]b".
    size_t close = trimmed.rfind(L']');
    if (close != std::wstring_view::npos) {
      line.kind = Kind::kSection;
      line.name = std::wstring(TrimBlanks(trimmed.substr(1, close - 1)));
    }
  } else if (!trimmed.empty() && trimmed.front() != L';') {
    // Searched in the untrimmed text, because valueAt is an index into line.text: "  a = 1" has
    // its '=' at 4, giving the name "a" and valueAt 5.
    size_t eq = text.find(L'=');
    if (eq != std::wstring::npos) {
      line.kind = Kind::kKey;
      line.name = std::wstring(TrimBlanks(std::wstring_view(text).substr(0, eq)));
      line.valueAt = eq + 1;
    }
  }
  // trimmed is a view into text, so the move has to wait until the name has been copied out.
  line.text = std::move(text);
  return line;
}

// A break at the very end adds no empty line: "a\r\n\r\nb\r\n" gives "a", "" and "b". Serialize
// therefore does not grow the file with each save.
IniDocument IniDocument::Parse(std::wstring_view text) {
  IniDocument doc;
  size_t start = 0;
  while (start < text.size()) {
    size_t stop = text.find_first_of(L"\r\n", start);
    if (stop == std::wstring_view::npos) {
      doc.lines_.push_back(Classify(std::wstring(text.substr(start))));
      break;
    }
    doc.lines_.push_back(Classify(std::wstring(text.substr(start, stop - start))));
    start = stop + 1;
    // CR LF counts as one break; otherwise each pair would add an empty line.
    if (text[stop] == L'\r' && start < text.size() && text[start] == L'\n') ++start;
  }
  return doc;
}

std::wstring IniDocument::Serialize() const {
  std::wstring out;
  for (const Line& line : lines_) {
    out += line.text;
    out += L"\r\n";
  }
  return out;
}

std::optional<IniDocument::Span> IniDocument::FindSection(std::wstring_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind != Kind::kSection || !NamesEqual(lines_[i].name, TrimBlanks(section))) {
      continue;
    }
    size_t end = i + 1;
    while (end < lines_.size() && lines_[end].kind != Kind::kSection) ++end;
    return Span{i, i + 1, end};
  }
  return std::nullopt;
}

// The key must already be trimmed; Find, Set and RemoveKey do that before the call.
std::optional<size_t> IniDocument::FindKey(const Span& span, std::wstring_view key) const {
  for (size_t i = span.first; i < span.end; ++i) {
    if (lines_[i].kind == Kind::kKey && NamesEqual(lines_[i].name, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::wstring> IniDocument::Find(std::wstring_view section, std::wstring_view key) const {
  std::optional<Span> span = FindSection(section);
  if (!span) return std::nullopt;
  std::optional<size_t> at = FindKey(*span, TrimBlanks(key));
  if (!at) return std::nullopt;
  const Line& line = lines_[*at];
  return std::wstring(ValueAsRead(std::wstring_view(line.text).substr(line.valueAt)));
}

// A repeated section is listed once, in its first spelling.
std::vector<std::wstring> IniDocument::SectionNames() const {
  std::vector<std::wstring> names;
  for (const Line& line : lines_) {
    if (line.kind != Kind::kSection) continue;
    bool seen = false;
    for (const std::wstring& name : names) seen = seen || NamesEqual(name, line.name);
    if (!seen) names.push_back(line.name);
  }
  return names;
}

// Repeated keys are listed as often as they occur, although Find reads only the first.
std::vector<std::wstring> IniDocument::KeyNames(std::wstring_view section) const {
  std::vector<std::wstring> names;
  std::optional<Span> span = FindSection(section);
  if (!span) return names;
  for (size_t i = span->first; i < span->end; ++i) {
    if (lines_[i].kind == Kind::kKey) names.push_back(lines_[i].name);
  }
  return names;
}

// Takes the texts as they are: a line break in a value would leave two lines stored as one until
// the next Parse. RefusalReason in IniEdits.cpp tests for that.
bool IniDocument::Set(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
  std::wstring_view name = TrimBlanks(key);
  std::optional<Span> span = FindSection(section);
  if (!span) {
    lines_.push_back(Classify(L"[" + std::wstring(TrimBlanks(section)) + L"]"));
    lines_.push_back(Classify(std::wstring(name) + L"=" + std::wstring(value)));
    return true;
  }
  if (std::optional<size_t> at = FindKey(*span, name)) {
    Line& line = lines_[*at];
    // The line is rebuilt without blanks around the name, so setting 1 on "Key = 1" gives "Key=1"
    // and counts as a change.
    std::wstring text = line.name + L"=" + std::wstring(value);
    if (text == line.text) return false;
    lines_[*at] = Classify(std::move(text));
    return true;
  }
  // Starts just below the header, for a section with only blank lines. With "[s]", "a=1", a blank
  // line and the next header at 0 to 3, the new key goes in at 2 and the blank line still parts
  // the sections.
  size_t insertAt = span->first;
  for (size_t i = span->first; i < span->end; ++i) {
    if (!TrimBlanks(lines_[i].text).empty()) insertAt = i + 1;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                Classify(std::wstring(name) + L"=" + std::wstring(value)));
  return true;
}

// If the section holds the key twice, the second one becomes visible once the first is gone.
bool IniDocument::RemoveKey(std::wstring_view section, std::wstring_view key) {
  std::optional<Span> span = FindSection(section);
  if (!span) return false;
  std::optional<size_t> at = FindKey(*span, TrimBlanks(key));
  if (!at) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*at));
  return true;
}

// Comments in the section's body go with it. A later section of the same name stays and is the one
// found from then on.
bool IniDocument::RemoveSection(std::wstring_view section) {
  std::optional<Span> span = FindSection(section);
  if (!span) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(span->header),
               lines_.begin() + static_cast<std::ptrdiff_t>(span->end));
  return true;
}

}  // namespace base::ini
