// The break finder reads a window of the text around the place asked
// about. Over long runs of characters that lean on what came before them
// (flags pairing from the start of their run, dozens of marks on one
// letter, long joined emoji sequences), its caret stops, steps and word
// starts must still be those Pango finds over the whole paragraph.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextBreaks.h"
#include "crt/utf8.h"

namespace richedit {
namespace {

std::wstring Times(const std::wstring& unit, int n) {
  std::wstring out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

// A flag from two letters A-Z.
std::wstring Flag(char a, char b) {
  return std::wstring{static_cast<wchar_t>(0x1F1E6 + (a - 'A')), static_cast<wchar_t>(0x1F1E6 + (b - 'A'))};
}

std::wstring ManyFlags(int n) {
  const char* const codes[] = {"DE", "FR", "JP", "CN", "GB", "US", "IT", "ES", "SE", "NO"};
  std::wstring out;
  for (int i = 0; i < n; ++i) out += Flag(codes[i % 10][0], codes[i % 10][1]);
  return out;
}

struct Case {
  const char* name;
  std::wstring text;
};

std::vector<Case> Cases() {
  const std::wstring marks = Times(L"\u0301\u0308\u0323", 40);
  // Forty people joined into one sequence, then a family, one after another.
  std::wstring chain = L"\U0001F468";
  for (int i = 0; i < 39; ++i) chain += i % 2 ? L"\u200D\U0001F468" : L"\u200D\U0001F469";
  const std::wstring family = L"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
  return {
      {"sixty_flags", L"x" + ManyFlags(60) + L"y"},
      {"flags_between_words", Times(L"go " + ManyFlags(23) + L" stop ", 4)},
      {"a_hundred_and_twenty_marks", L"word a" + marks + L"b c" + marks + L" end"},
      {"a_long_joined_sequence", L"x " + chain + L" y " + chain},
      {"families_in_a_row", Times(family, 20) + L" z"},
      {"skin_tones_in_a_row", Times(L"\U0001F44D\U0001F3FD", 60)},
  };
}

class Breaks : public ::testing::TestWithParam<Case> {};

TEST_P(Breaks, AgreeWithPangoOverTheWholeParagraph) {
  const std::wstring& text = GetParam().text;
  const long length = static_cast<long>(text.size());
  const std::string utf8 = crt::WideToUtf8(text);
  std::vector<PangoLogAttr> whole(static_cast<size_t>(length) + 1);
  pango_get_log_attrs(utf8.data(), static_cast<int>(utf8.size()), -1, pango_language_get_default(), whole.data(),
                      static_cast<int>(whole.size()));
  const TextBreaks breaks(text, 0);
  auto next = [&](long k, int direction, bool word) {
    for (long p = k + direction; p > 0 && p < length; p += direction) {
      const PangoLogAttr& a = whole[static_cast<size_t>(p)];
      if (word ? a.is_word_start : a.is_cursor_position) return p;
    }
    return direction > 0 ? length : 0L;
  };
  for (long k = 0; k <= length; ++k) {
    ASSERT_EQ(breaks.isCaretStop(k), whole[static_cast<size_t>(k)].is_cursor_position != 0) << "offset " << k;
    if (k < length) {
      ASSERT_EQ(breaks.step(k, 1, false), next(k, 1, false)) << "right from " << k;
      ASSERT_EQ(breaks.step(k, 1, true), next(k, 1, true)) << "word right from " << k;
    }
    if (k > 0) {
      ASSERT_EQ(breaks.step(k, -1, false), next(k, -1, false)) << "left from " << k;
      ASSERT_EQ(breaks.step(k, -1, true), next(k, -1, true)) << "word left from " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, Breaks, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace richedit
