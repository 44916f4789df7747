#include "TextBreaks.h"

#include <algorithm>
#include <cwctype>

#include "crt/utf8.h"

namespace richedit {
namespace {

// Characters of context read on each side of a window: more than any rule
// of cluster or word boundaries looks across, but for runs of characters
// that lean on what came before them (certainStart).
constexpr long kContext = 32;

// The longest run of marks and joined emoji read back over whole.
constexpr long kLongestSequence = 1024;

bool isRegionalIndicator(wchar_t ch) { return ch >= 0x1F1E6 && ch <= 0x1F1FF; }

// A character the rules attach to the one before it however far back that
// stands: marks, format characters (ZWJ among them), emoji modifiers.
bool extendsTheOneBefore(wchar_t ch) {
  if (ch >= 0x1F3FB && ch <= 0x1F3FF) return true;  // skin tones
  if (ch == 0xFF9E || ch == 0xFF9F) return true;    // half-width sound marks
  switch (g_unichar_type(static_cast<gunichar>(ch))) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_FORMAT: return true;
    default: return false;
  }
}
// The first window a scan reads; each further one is twice as long, so a
// word of a million letters is crossed in a few dozen reads.
constexpr long kFirstWindow = 64;

}  // namespace

long TextBreaks::certainStart(long at) const {
  at = std::max(0L, at);
  if (passwordChar_) return at;
  const auto ch = [this](long p) { return text_[static_cast<size_t>(p)]; };
  // Marks and joiners belong to the character before them, and an emoji
  // after a joiner to the sequence before it: such a window begins at the
  // character they all hang on, unless that stands absurdly far back (a
  // pasted run of a million marks must not cost a million at every key).
  const long farthest = std::max(0L, at - kLongestSequence);
  while (at > farthest && at < length() && (extendsTheOneBefore(ch(at)) || ch(at - 1) == 0x200D)) --at;
  // Regional indicators pair from the start of their run: a window begins
  // an even count of them after it.
  if (at > 0 && at < length() && isRegionalIndicator(ch(at))) {
    long runStart = at;
    while (runStart > 0 && isRegionalIndicator(ch(runStart - 1))) --runStart;
    at -= (at - runStart) % 2;
  }
  return at;
}

std::vector<PangoLogAttr> TextBreaks::attrs(long from, long to) const {
  const long begin = certainStart(from - kContext);
  const long end = std::min(length(), to + kContext);
  const std::wstring window = passwordChar_
                                  ? std::wstring(static_cast<size_t>(end - begin), passwordChar_)
                                  : text_.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
  const std::string utf8 = crt::WideToUtf8(window);
  std::vector<PangoLogAttr> all(static_cast<size_t>(end - begin) + 1);
  pango_get_log_attrs(utf8.data(), static_cast<int>(utf8.size()), -1, pango_language_get_default(), all.data(),
                      static_cast<int>(all.size()));
  return std::vector<PangoLogAttr>(all.begin() + (from - begin), all.begin() + (to - begin) + 1);
}

long TextBreaks::step(long offset, int direction, bool word) const {
  auto stops = [word](const PangoLogAttr& a) { return word ? a.is_word_start : a.is_cursor_position; };
  long window = kFirstWindow;
  if (direction > 0) {
    // Positions up to the end are looked at; the end itself is where a
    // forward step stops when nothing comes before it.
    for (long k = offset + 1; k < length(); window *= 2) {
      const long to = std::min(length(), k + window);
      const std::vector<PangoLogAttr> a = attrs(k, to);
      for (long p = k; p < to; ++p)
        if (stops(a[static_cast<size_t>(p - k)])) return p;
      k = to;
    }
    return length();
  }
  for (long k = offset - 1; k > 0; window *= 2) {
    const long from = std::max(0L, k - window);
    const std::vector<PangoLogAttr> a = attrs(from, k);
    for (long p = k; p > from; --p)
      if (stops(a[static_cast<size_t>(p - from)])) return p;
    k = from;
  }
  return 0;
}

std::pair<long, long> TextBreaks::wordAround(long offset) const {
  if (length() == 0) return {offset, offset};
  long start = std::min(offset, length() - 1);
  if (!attrs(start, start)[0].is_word_start) start = step(start, -1, true);
  long end = start + 1;
  for (long window = kFirstWindow; end < length(); window *= 2) {
    const long to = std::min(length(), end + window);
    const std::vector<PangoLogAttr> a = attrs(end, to);
    for (long p = end; p < to; ++p)
      if (a[static_cast<size_t>(p - end)].is_word_end) return {start, p};
    end = to;
  }
  return {start, length()};
}

bool TextBreaks::isCaretStop(long offset) const { return attrs(offset, offset)[0].is_cursor_position; }

std::vector<long> TextBreaks::cutsNear(long target, long low, long high) const {
  low = std::max(1L, low);
  high = std::min(length() - 1, high);
  std::vector<std::pair<long, long>> ranked;  // (rank, distance) packed, place
  if (low > high) return {};
  const std::vector<PangoLogAttr> a = attrs(low, high);
  for (long p = low; p <= high; ++p) {
    const PangoLogAttr& at = a[static_cast<size_t>(p - low)];
    if (!at.is_cursor_position) continue;
    const bool afterSpace =
        !passwordChar_ && iswspace(text_[static_cast<size_t>(p - 1)]) && !iswspace(text_[static_cast<size_t>(p)]);
    const long rank = afterSpace ? 0 : at.is_line_break ? 1 : 2;
    ranked.emplace_back(rank * (length() + 1) + std::abs(p - target), p);
  }
  std::sort(ranked.begin(), ranked.end());
  std::vector<long> places;
  places.reserve(ranked.size());
  for (const auto& r : ranked) places.push_back(r.second);
  return places;
}

}  // namespace richedit
