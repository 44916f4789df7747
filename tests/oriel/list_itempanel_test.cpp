// Item panels inside a list view, headless: item events, the wrapping of
// events raised inside an item, disabled items, colours by state and
// animation frames only for shown panels.
#include "support/oriel/OrielAppTest.h"
#include "support/oriel/SwndTestHost.h"
#include "control/SListView.h"

namespace {

// Supplies five rows that all take their content from the view's template and hold no text of
// their own.
class TemplateAdapter : public SAdapterBase {
 public:
  int GetCount() override { return 5; }
  void BindItemView(int, SWindow* item, pugi::xml_node tpl) override {
    // A panel that already has children is left alone, so binding the same panel again does not
    // give it a second button.
    if (item->GetChildrenCount() == 0) item->CreateChildren(tpl);
  }
};

class ItemPanelTest : public OrielAppTest {
 protected:
  void SetUp() override {
    OrielAppTest::SetUp();
    ASSERT_EQ(app->LoadSystemResources(BundleProvider()) & 1, 0);
    host = new SwndTestHost(300, 300);
    host->CreateChildrenFromString(
        L"<listview pos='0,0,200,100'><template itemHeight='20'><window name='btn' pos='100,0,150,20'/>"
        L"</template></listview>");
    view = static_cast<SListView*>(host->GetRelative(GSW_FIRSTCHILD));
    host->ApplyLayout();
    auto* adapter = new TemplateAdapter;
    view->SetAdapter(adapter);
    // The test gives up its own reference once the view has been given the adapter, and does not
    // touch the adapter afterwards.
    adapter->Release();
    view->SubscribeEvent(EventOfPanel::EventID, [this](EventArgs* e) {
      auto* wrapped = static_cast<EventOfPanel*>(e);
      // Both sides must be IObject pointers to be compared, so the panel is cast through its
      // SWindow base. Any sender other than the panel itself counts as the button.
      const bool fromButton = wrapped->pOrgEvt->sender != static_cast<IObject*>(static_cast<SWindow*>(wrapped->pPanel));
      // Each record is {original event id, row index, 1 if raised by an inner window}. A click on
      // the button of row 2 gives {EventCmd::EventID, 2, 1}.
      wrapped_.push_back({wrapped->pOrgEvt->GetId(), wrapped->pPanel->GetItemIndex(), fromButton ? 1 : 0});
      // False leaves the event unhandled; the first test then expects to find it in
      // host->delivered as well.
      return false;
    });
  }
  void TearDown() override {
    host->SendSwndMessage(SWM_DESTROY);
    host->Release();
    OrielAppTest::TearDown();
  }
  // The points are relative to the view. Rows are 20 high, so y / 20 is the row: 25 falls in row 1
  // and 45 in row 2. An x from 100 up to 149 hits the button, a smaller one the empty part of the
  // row.
  void Click(int x, int y) {
    view->SendSwndMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    view->SendSwndMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    view->SendSwndMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  // Searches the whole record for the triple, so neither the order of events nor repeats make a
  // difference.
  bool Wrapped(int id, int index, int fromButton) const {
    for (const auto& w : wrapped_)
      if (w == std::vector<int>{id, index, fromButton}) return true;
    return false;
  }
  SwndTestHost* host = nullptr;
  SListView* view = nullptr;
  std::vector<std::vector<int>> wrapped_;
};

TEST_F(ItemPanelTest, AClickOnTheEmptyAreaRaisesTheItemClickThenItsCommand) {
  Click(20, 25);
  EXPECT_TRUE(Wrapped(EventItemPanelClick::EventID, 1, 0));
  EXPECT_TRUE(Wrapped(EventCmd::EventID, 1, 0));
  // The view's parents see the wrapped events.
  EXPECT_NE(std::count(host->delivered.begin(), host->delivered.end(), EventOfPanel::EventID), 0);
}

TEST_F(ItemPanelTest, AClickOnAWindowInsideTheItemRaisesThatWindowsEventsWrapped) {
  Click(120, 45);
  EXPECT_TRUE(Wrapped(EventCmd::EventID, 2, 1));  // the inner window's command
  EXPECT_TRUE(Wrapped(EventItemPanelClick::EventID, 2, 0));
}

TEST_F(ItemPanelTest, ADisabledItemRaisesNoItemEvents) {
  // Row 3 covers y 60 to 79 of the 100 pixel high view, so it is on display and has a panel.
  SItemPanel* panel = view->GetItemPanelByIndex(3);
  ASSERT_NE(panel, nullptr);
  panel->SetEnabled(FALSE);
  // Drops whatever was recorded up to here, so that the check below sees only what the two
  // messages raise.
  wrapped_.clear();
  // The messages go straight to the panel, so the view's choice of the row under the mouse plays
  // no part.
  panel->DispatchFrameMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  panel->DispatchFrameMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_FALSE(Wrapped(EventItemPanelClick::EventID, 3, 0));
  EXPECT_EQ(view->GetSel(), -1);
}

TEST_F(ItemPanelTest, CheckedWinsOverHoverForTheBackground) {
  SItemPanel* panel = view->GetItemPanelByIndex(0);
  ASSERT_NE(panel, nullptr);
  panel->ApplyAttribute(SStringW(L"colorHover"), SStringW(L"#00ff00"), FALSE);
  panel->ApplyAttribute(SStringW(L"colorSelected"), SStringW(L"#0000ff"), FALSE);
  panel->ModifyItemState(WndState_Hover, 0);
  EXPECT_EQ(panel->BackgroundColor(), SResProviderMgr::LookupNamedColor(SStringW(L"#00ff00")));
  // The second argument, the bits to remove, is 0, so the hover bit stays set. Both states now
  // hold at once, and the selected colour has to win.
  panel->ModifyItemState(WndState_Check, 0);
  EXPECT_EQ(panel->BackgroundColor(), SResProviderMgr::LookupNamedColor(SStringW(L"#0000ff")));
  EXPECT_EQ(panel->ApplyAttribute(SStringW(L"colorNormal"), SStringW(L""), FALSE), E_FAIL);
}

// A host with any frame handler ticks every 10 ms: a row asks for frames
// only while it is shown and an animation inside it runs.
TEST_F(ItemPanelTest, OnlyShownPanelsWithAnAnimationReceiveFrames) {
  struct Animation : ITimelineHandler {
    void AdvanceFrame() override {}
  } animation;
  SItemPanel* panel = view->GetItemPanelByIndex(0);
  ASSERT_NE(panel, nullptr);
  // The host knows the row by its ITimelineHandler base, so the same pointer type is used for
  // every probe below.
  ITimelineHandler* handler = panel;
  // Removing a handler that is not registered and adding one that is both return false. The
  // expected result of each probe therefore shows the registration without changing it; a probe
  // that fails has changed it, and the checks after it are then off too.
  EXPECT_FALSE(host->RemoveTimelineHandler(handler)) << "a row without an animation takes no frames";
  EXPECT_TRUE(panel->AddTimelineHandler(&animation));
  EXPECT_FALSE(host->AddTimelineHandler(handler)) << "a row with one does";
  // The animation stays added to the panel while it is hidden, which is why the show below is
  // enough to bring the frames back.
  panel->SetVisible(FALSE);
  EXPECT_FALSE(host->RemoveTimelineHandler(handler));  // gone with the hide
  panel->SetVisible(TRUE);
  EXPECT_FALSE(host->AddTimelineHandler(handler));  // back with the show
  EXPECT_TRUE(panel->RemoveTimelineHandler(&animation));
  EXPECT_FALSE(host->RemoveTimelineHandler(handler)) << "gone with the animation's end";
}

}  // namespace
