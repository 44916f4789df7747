/*
 * Keeps the text as paragraphs without their breaks, beside prefix sums that turn a position into
 * a paragraph and an offset within it. Every edit goes through replace, which must bring both into
 * step before it returns, since reads locate text by the sums. There is always at least one
 * paragraph, so empty text is one empty paragraph.
 */
#include "TextStore.h"

#include <algorithm>

namespace richedit {

TextStore::TextStore() : paragraphs_(1) { rebuildStarts(); }

void TextStore::rebuildStarts() {
  std::vector<long> lengths;
  lengths.reserve(paragraphs_.size());
  // The extra one is the break's position. The last paragraph gets it too, though no break
  // follows, which is why length() takes one off the total.
  for (const auto& p : paragraphs_) lengths.push_back(static_cast<long>(p.size()) + 1);
  starts_.assign(lengths);
}

wchar_t TextStore::at(long pos) const {
  const size_t i = paragraphAt(pos);
  const long offset = pos - paragraphStart(i);
  // An offset just past the paragraph's characters is the break itself, which is not stored.
  if (offset >= static_cast<long>(paragraphs_[i].size())) return kBreak;
  return paragraphs_[i][static_cast<size_t>(offset)];
}

std::wstring TextStore::slice(long start, long end) const {
  std::wstring out;
  start = std::clamp(start, 0L, length());
  end = std::clamp(end, start, length());
  if (start == end) return out;
  size_t i = paragraphAt(start);
  long offset = start - paragraphStart(i);
  long left = end - start;
  // With paragraphs "ab" and "cd", slice(1, 4) takes "b", spends one position on the break, then
  // takes "c".
  while (left > 0) {
    const std::wstring& p = paragraphs_[i];
    const long take = std::min(left, static_cast<long>(p.size()) - offset);
    out.append(p, static_cast<size_t>(offset), static_cast<size_t>(take));
    left -= take;
    if (left > 0) {
      out.push_back(kBreak);
      --left;
    }
    ++i;
    offset = 0;
  }
  return out;
}

std::wstring TextStore::withCrLf() const {
  std::wstring out;
  out.reserve(static_cast<size_t>(crLfLength()));
  for (size_t i = 0; i < paragraphs_.size(); ++i) {
    if (i) out += L"\r\n";
    out += paragraphs_[i];
  }
  return out;
}

TextStore::Change TextStore::replace(long start, long end, const std::wstring& text) {
  start = std::clamp(start, 0L, length());
  end = std::clamp(end, start, length());
  Change change;
  const size_t first = paragraphAt(start);
  const size_t last = paragraphAt(end);
  change.firstParagraph = first;
  // Counted, like the offset, before anything changes, because the sums describe the old text.
  change.removedBreaks = last - first;
  change.offset = start - paragraphStart(first);
  if (first == last && text.find(kBreak) == std::wstring::npos) {
    // The common keystroke: one paragraph changes in place, so a very long
    // line is not copied whole for every key.
    change.removedChars = end - start;
    change.insertedChars = static_cast<long>(text.size());
    paragraphs_[first].replace(static_cast<size_t>(change.offset), static_cast<size_t>(change.removedChars), text);
    starts_.set(first, static_cast<long>(paragraphs_[first].size()) + 1);
    return change;
  }
  const std::wstring head = paragraphs_[first].substr(0, static_cast<size_t>(change.offset));
  // Head and tail are copied out before the erase below destroys their paragraphs.
  const std::wstring tail = paragraphs_[last].substr(static_cast<size_t>(end - paragraphStart(last)));
  std::vector<std::wstring> pieces;
  std::wstring current = head;
  // Replacing 1 to 4 of "ab", "cd" by "x", a break and "y" gives the pieces "ax" and "yd".
  for (wchar_t ch : text) {
    if (ch == kBreak) {
      pieces.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(ch);
    }
  }
  current += tail;
  pieces.push_back(std::move(current));
  change.insertedBreaks = pieces.size() - 1;
  paragraphs_.erase(paragraphs_.begin() + static_cast<long>(first), paragraphs_.begin() + static_cast<long>(last) + 1);
  paragraphs_.insert(paragraphs_.begin() + static_cast<long>(first), pieces.begin(), pieces.end());
  rebuildStarts();
  return change;
}

std::wstring normaliseBreaks(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t ch = text[i];
    if (ch == L'\r') {
      // A pair counts as one break, so the line feed is skipped. replace splits at kBreak alone
      // and would keep a line feed as an ordinary character.
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      out.push_back(kBreak);
    } else if (ch == L'\n') {
      out.push_back(kBreak);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

std::wstring firstLineOf(const std::wstring& text) {
  const size_t at = text.find(kBreak);
  return at == std::wstring::npos ? text : text.substr(0, at);
}

}  // namespace richedit
