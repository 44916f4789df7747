// An edit field and a label showing the same text in the same font measure
// it alike: the caret after the field's one line stands where a label of
// that line ends. Fields sized to a label's text (and labels beside fields)
// rely on it; a context made with other font options (metrics unhinted,
// glyph positions unrounded) drifts by a pixel every few characters.
#include <string>

#include "EngineFixture.h"
#include "gdi/GdiCairo.h"

namespace {

int LabelWidth(const std::wstring& text) {
  LOGFONTW lf{};
  lf.lfHeight = -12;
  lf.lfWeight = FW_NORMAL;
  wcscpy(lf.lfFaceName, L"微软雅黑");
  PangoFontDescription* desc = GdiFontDescriptionFromLogFont(lf);
  const SIZE size = GdiMeasureTextRun(GdiTextFont{desc, false, false}, text.c_str(), static_cast<int>(text.size()));
  pango_font_description_free(desc);
  return size.cx;
}

TEST_F(EngineFixture, CaretAfterALineStandsWhereALabelOfItEnds) {
  const std::wstring cases[] = {
      L"Abc",
      L"The quick brown fox jumps over the lazy dog, 0123456789 times.",
      L"录音文件 已保存到 输出文件夹 2026-12-12 05:45:24",
      L"illicit fifty-fifty WAVE AVATAR Tj.,;:",
  };
  host.client = RECT{0, 0, 2000, 40};
  Start(TXTBIT_HIDESELECTION);
  Send(WM_SETFOCUS);
  for (const std::wstring& text : cases) {
    SetText(text);
    SetSel(static_cast<long>(text.size()), static_cast<long>(text.size()));
    EXPECT_EQ(host.caretPos.x, LabelWidth(text)) << text;
  }
}

}  // namespace
