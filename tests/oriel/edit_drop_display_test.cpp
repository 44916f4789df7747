// Text dragged in from another program over the X drag-and-drop protocol:
// an edit with drag and drop on takes it where it lands, one without it
// (or read-only) takes nothing.
#include "control/SEdit.h"
#include "host_display_fixture.h"
// X after the framework and gtest: Xlib's macros clash with their names.
#include "support/XdndDragSource.h"

namespace {

using test_support::XdndDragSource;

constexpr int kX = 80, kY = 90, kW = 360, kH = 130;

class EditDropDisplayTest : public HostDisplayTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpHost(
        kX, kY, kW, kH,
        L"<edit name='takes' pos='10,10,350,42' enableDragdrop='1' font='size:16'>abc</edit>"
        L"<edit name='plain' pos='10,50,350,82' font='size:16'>abc</edit>"
        L"<edit name='locked' pos='10,90,350,122' enableDragdrop='1' readOnly='1' font='size:16'>abc</edit>"));
    ASSERT_NO_FATAL_FAILURE(ShowForDrops());
    topX = Win32XWindowOf(host->Hwnd());
  }
  SEdit* E(const wchar_t* name) { return static_cast<SEdit*>(host->FindDescendantByName(name)); }
  // Drags the text over (x, y) of the host and drops it there; whether the
  // window under it said it would take the drop.
  bool DropAt(int x, int y, const std::string& utf8) {
    XdndDragSource source(XdndDragSource::Offers{{"text/plain;charset=utf-8", utf8}});
    source.Enter(topX);
    source.Position(topX, POINT{kX + x, kY + y});
    if (!pumpUntil([&] { return source.ReplyCount() >= 1; })) return false;
    const bool accepted = source.Replies()[0].Accepted();
    source.Drop(topX);
    pumpUntil([&] { return source.ReplyCount() >= 2; });
    pumpFor(50);
    return accepted;
  }

  Window topX = 0;
};

TEST_F(EditDropDisplayTest, AnEditWithDragAndDropTakesDroppedTextWhereItLands) {
  EXPECT_TRUE(DropAt(300, 26, "录音"));
  EXPECT_EQ(E(L"takes")->GetText(), SStringW(L"abc录音")) << "right of its text: at the end";
  EXPECT_TRUE(DropAt(14, 26, "x"));
  EXPECT_EQ(E(L"takes")->GetText(), SStringW(L"xabc录音")) << "at its left edge: at the start";
}

TEST_F(EditDropDisplayTest, EditsWithoutDragAndDropOrReadOnlyTakeNothing) {
  DropAt(300, 66, "录音");
  EXPECT_EQ(E(L"plain")->GetText(), SStringW(L"abc"));
  DropAt(300, 106, "录音");
  EXPECT_EQ(E(L"locked")->GetText(), SStringW(L"abc"));
}

}  // namespace
