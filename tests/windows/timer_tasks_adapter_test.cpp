// The self-contained timer-task adapter headless: its rows as the cells
// show them (length as hh:mm:ss, the source and state texts, the conflict
// colour), the remove button that asks the owner first, and how its array
// of rows grows.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/oriel/OrielAppTest.h"
#include "support/oriel/SwndTestHost.h"
#include "control/ControlCommand.h"
#include "windows/CAdpaterTimerTasks.h"

namespace {

// The row layout that BindItemView receives. moshi_txt carries wording of its own so that a source
// value the adapter has no text for can be told apart: the cell then still reads "as in the
// template" after binding.
const char kTemplate[] =
    "<template><text name='name_txt'/><text name='start_txt'/><text name='length_txt'/>"
    "<text name='moshi_txt'>as in the template</text><text name='state_txt'/>"
    "<imgbtn name='btn_remove'/></template>";

// Counts the change notices an adapter sends.
struct ChangeCounter : TObjRefImpl<ILvDataSetObserver> {
  // Only whole-list notices count; the two empty handlers below leave the total alone.
  void OnDataChanged() override { ++changes; }
  void OnDataInvalidated() override {}
  void OnItemDataChanged(int) override {}
  int changes = 0;
};

class TimerTasksAdapter : public OrielAppTest {
 protected:
  void SetUp() override {
    OrielAppTest::SetUp();
    ASSERT_EQ(app->LoadSystemResources(BundleProvider()) & 1, 0);
    host = new SwndTestHost(400, 300);
    ASSERT_TRUE(templateDoc.load_string(kTemplate));
    adapter = new CAdpaterTimerTasks();
    counter = new ChangeCounter();
    adapter->RegisterObserver(counter);
  }
  void TearDown() override {
    // The observer is taken off while adapter and counter are both still held. The host gets
    // SWM_DESTROY before its release, and the base fixture goes down last, so the row windows end
    // while the application still stands.
    adapter->UnregisterObserver(counter);
    counter->Release();
    adapter->Release();
    host->SendSwndMessage(SWM_DESTROY);
    host->Release();
    OrielAppTest::TearDown();
  }
  // A fresh row window bound to row `index`.
  SWindow* Bound(int index) {
    // Each call adds another child, so the new row is the host's last one. It starts without
    // children: the elements that Text looks up exist only once BindItemView has built them from
    // the template.
    host->CreateChildrenFromString(L"<window pos='0,0,300,40'/>");
    SWindow* row = host->GetRelative(GSW_LASTCHILD);
    adapter->BindItemView(index, row, templateDoc.first_child());
    return row;
  }
  static SStringW Text(SWindow* row, const wchar_t* name) { return row->FindDescendantByName(name)->GetText(); }
  // The colour an element of `colour` would draw its text in.
  COLORREF Colour(const wchar_t* colour) {
    // Sends the expected colour through the same style parsing as a real element, which spares the
    // cases a hand-converted COLORREF.
    SStringW xml;
    xml.Format(L"<text colorText='%ls'/>", colour);
    host->CreateChildrenFromString(xml);
    return host->GetRelative(GSW_LASTCHILD)->GetStyle().GetTextColorForState(0);
  }

  SwndTestHost* host = nullptr;
  pugi::xml_document templateDoc;
  CAdpaterTimerTasks* adapter = nullptr;
  ChangeCounter* counter = nullptr;
};

TEST_F(TimerTasksAdapter, RowsShowLengthSourceAndStateWithTheConflictInRed) {
  // 3909 seconds are 1 h, 5 min and 9 s. 360000 seconds are 100 hours, which must neither wrap at
  // a day nor lose the third digit. State 3 alone turns red, and source 7 has no text.
  const struct {
    int seconds, state, source;
    const wchar_t *length, *stateText, *sourceText, *colour;
  } cases[] = {
      {0, 0, 0, L"00:00:00", L"未执行", L"麦克风", L"#555555"},
      {3909, 1, 1, L"01:05:09", L"执行中", L"系统声音", L"#555555"},
      {360000, 3, 2, L"100:00:00", L"有冲突", L"麦克风和系统声音", L"#dd2421"},
      {59, 2, 7, L"00:00:59", L"已完成", L"as in the template", L"#555555"},
  };
  for (const auto& c : cases) adapter->AddRow(L"任务", L"每日 08:30:00", c.seconds, c.state, c.source);
  EXPECT_EQ(counter->changes, 4);
  ASSERT_EQ(adapter->GetCount(), 4);
  EXPECT_EQ(adapter->GetColumnName(0), SStringW(L"col1"));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    SWindow* row = Bound(i);
    EXPECT_EQ(Text(row, L"name_txt"), SStringW(L"任务"));
    EXPECT_EQ(Text(row, L"start_txt"), SStringW(L"每日 08:30:00"));
    EXPECT_EQ(Text(row, L"length_txt"), SStringW(cases[i].length));
    EXPECT_EQ(Text(row, L"state_txt"), SStringW(cases[i].stateText));
    EXPECT_EQ(Text(row, L"moshi_txt"), SStringW(cases[i].sourceText));
    EXPECT_EQ(row->FindDescendantByName(L"state_txt")->GetStyle().GetTextColorForState(0), Colour(cases[i].colour));
  }
  // A row past the end (the list shrank meanwhile) is bound empty.
  EXPECT_EQ(Text(Bound(9), L"name_txt"), SStringW());
}

TEST_F(TimerTasksAdapter, TheRemoveButtonAsksTheOwnerWithTheRowsNameAndStart) {
  adapter->AddRow(L"早间", L"2024-05-01 08:00:00", 60, 0, 0);
  adapter->AddRow(L"午间", L"2024-05-01 12:00:00", 60, 0, 1);
  adapter->AddRow(L"晚间", L"2024-05-01 20:00:00", 60, 0, 2);
  // Taken after the three additions, so later comparisons see only what the button causes.
  const int before = counter->changes;
  std::vector<std::pair<SStringW, SStringW>> asked;
  // Captured by reference: changing it below alters the owner's reply without setting a new
  // callback.
  bool answer = false;
  adapter->SetRemoveAsk([&](const SStringW& name, const SStringW& start) {
    asked.emplace_back(name, start);
    return answer;
  });

  SWindow* middle = Bound(1);
  FireCommand(middle->FindDescendantByName(L"btn_remove"));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, SStringW(L"午间"));
  EXPECT_EQ(asked[0].second, SStringW(L"2024-05-01 12:00:00"));
  EXPECT_EQ(adapter->GetCount(), 3) << "a refusal keeps the row";
  EXPECT_EQ(counter->changes, before);

  answer = true;
  // The same row window serves again, since the refusal left index 1 where it was.
  FireCommand(middle->FindDescendantByName(L"btn_remove"));
  ASSERT_EQ(adapter->GetCount(), 2);
  EXPECT_EQ(adapter->RowAt(0)->name, SStringW(L"早间"));
  EXPECT_EQ(adapter->RowAt(1)->name, SStringW(L"晚间"));
  EXPECT_EQ(counter->changes, before + 1);
}

TEST_F(TimerTasksAdapter, TheArrayGrowsByFourThenAnEighthThenByAThousandAndTwentyFour) {
  std::vector<size_t> capacities;
  for (int i = 0; i < 12000; ++i) {
    adapter->AddRow(L"t", L"s", i, 0, 0);
    if (capacities.empty() || capacities.back() != adapter->Capacity()) capacities.push_back(adapter->Capacity());
  }
  ASSERT_GT(capacities.size(), 12u);
  const std::vector<size_t> first(capacities.begin(), capacities.begin() + 12);
  // A full array grows by an eighth of its size, but by at least 4: 36 / 8 gives 4, so 40; 40 / 8
  // gives 5, so 45, then 50.
  EXPECT_EQ(first, (std::vector<size_t>{4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 45, 50}));
  // Past 8199 rows, steps of 1024.
  EXPECT_EQ(capacities[capacities.size() - 1] - capacities[capacities.size() - 2], 1024u);
  // Row 11999 was added with 11999 seconds, 3 h 19 min 59 s, so its text also shows that the last
  // row was stored properly after all the growing.
  EXPECT_EQ(adapter->RowAt(11999)->length, SStringW(L"03:19:59"));
}

}  // namespace
