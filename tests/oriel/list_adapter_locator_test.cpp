// Adapters and item locators without windows: the observer list, the
// selection set, and both locators checked against plain prefix sums.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "control/SListViewItemLocator.h"

using namespace ORIEL;

namespace {

// Checks list adapters and item locators without creating a window. Tests drive a small adapter
// through its public calls and read the result from this observer's counters, from the selection
// in its order, or from positions a locator computes. The objects are reference counted, so Held
// gives back the creator's reference when a test ends. The last test compares both locators with
// sums worked out independently.
class CountingObserver : public TObjRefImpl<ILvDataSetObserver> {
 public:
  void OnDataChanged() override { ++changed; }
  void OnDataInvalidated() override { ++invalidated; }
  void OnItemDataChanged(int position) override { items.push_back(position); }
  int changed = 0, invalidated = 0;
  std::vector<int> items;
};

// The row count is a public field, so a test can change it behind a locator's back and see whether
// the locator asks again or needs to be told.
class CountAdapter : public SAdapterBase {
 public:
  explicit CountAdapter(int n) : n(n) {}
  int GetCount() override { return n; }
  void BindItemView(int, SWindow*, pugi::xml_node) override {}
  int n;
};

class SelectionAdapter : public SMcAdapterBaseEx {
 public:
  explicit SelectionAdapter(int n) : n(n) {}
  int GetCount() override { return n; }
  void BindItemView(int, SWindow*, pugi::xml_node) override {}
  SStringW GetColumnName(int) const override { return SStringW(); }
  // Appends without clearing, so a test can tell a selection made through this hook from one made
  // by SelectOnly, which replaces the list.
  bool OnRequestSelect(int index, SList<int>& selection) override {
    ++requests;
    selection.AddTail(index);
    return true;
  }
  // Copies the selection in list order, which the tests depend on: the last entry is where
  // SelectRangeFromLast starts. GetNext returns the current entry and moves the position on, and a
  // null position ends the loop.
  std::vector<int> Selection() {
    std::vector<int> out;
    for (SPOSITION p = GetSelection().GetHeadPosition(); p;) out.push_back(GetSelection().GetNext(p));
    return out;
  }
  int n;
  int requests = 0;
};

// Objects start with one reference that belongs to whoever called new. The holder gives it back
// even when a fatal assertion leaves the test early.
template <class T>
struct Held {  // drops the creator's reference at scope end
  explicit Held(T* p) : p(p) {}
  ~Held() { p->Release(); }
  T* operator->() const { return p; }
  T* p;
};

TEST(ListAdapters, ObserversAreHeldOnceAndNotifiedInOrder) {
  Held<CountAdapter> a(new CountAdapter(3));
  Held<CountingObserver> o(new CountingObserver);
  a->RegisterObserver(o.p);
  // The second registration of the same observer must change neither the list nor its reference
  // count.
  a->RegisterObserver(o.p);
  EXPECT_EQ(a->GetObserverCount(), 1u);
  // AddRef returns the new count, which makes it a way to read the count; the Release after it
  // undoes the call.
  EXPECT_EQ(o->AddRef(), 3);  // creator, adapter, and this call
  o->Release();
  a->notifyDataSetChanged();
  a->notifyItemDataChanged(2);
  EXPECT_EQ(o->changed, 1);
  EXPECT_EQ(o->items, std::vector<int>{2});
  a->UnregisterObserver(o.p);
  a->UnregisterObserver(o.p);  // not registered any more: ignored
  EXPECT_EQ(a->GetObserverCount(), 0u);
  // Back to the creator and this call, so the adapter let go of its reference exactly once in
  // spite of two calls to unregister.
  EXPECT_EQ(o->AddRef(), 2);
  o->Release();
}

TEST(ListAdapters, TheLastReleaseOfAnAdapterReleasesItsObservers) {
  Held<CountingObserver> o(new CountingObserver);
  // A plain pointer, since the test itself drops the last reference; a holder would release the
  // adapter a second time.
  auto* a = new CountAdapter(0);
  a->RegisterObserver(o.p);
  EXPECT_EQ(a->Release(), 0);
  EXPECT_EQ(o->AddRef(), 2);
  o->Release();
}

TEST(ListAdapters, Defaults) {
  Held<CountAdapter> a(new CountAdapter(0));
  EXPECT_TRUE(a->IsEmpty());
  a->n = 4;
  EXPECT_FALSE(a->IsEmpty());
  // The state argument makes no difference to the default view type.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a->GetItemViewType(i, 0x5), 0);
  EXPECT_EQ(a->GetViewTypeCount(), 1);
  EXPECT_EQ(a->GetItemData(1), 0u);
  EXPECT_EQ(a->PassThrough(77), 77u);
}

TEST(ListAdapters, SelectionOperations) {
  Held<SelectionAdapter> a(new SelectionAdapter(10));
  Held<CountingObserver> o(new CountingObserver);
  a->RegisterObserver(o.p);
  using V = std::vector<int>;

  // Toggling changes the list without sending an invalidation, as the counter of 0 shows.
  a->ToggleSelection(7);
  a->ToggleSelection(5);
  EXPECT_EQ(a->Selection(), (V{7, 5}));
  EXPECT_EQ(o->invalidated, 0);
  a->ToggleSelection(7);
  a->ToggleSelection(7);
  EXPECT_EQ(a->Selection(), (V{5, 7}));  // toggled back on goes to the end

  a->ClearSelection();
  // With nothing selected there is no last entry to start from, so the call does nothing and
  // notifies nobody.
  a->SelectRangeFromLast(2);
  EXPECT_TRUE(a->Selection().empty());
  EXPECT_EQ(o->invalidated, 0);
  a->ToggleSelection(7);
  a->ToggleSelection(5);
  // Starts at the last entry, 5, and runs down to 2. The range replaces the list, so 7 is gone,
  // and a single invalidation covers the whole change.
  a->SelectRangeFromLast(2);
  EXPECT_EQ(a->Selection(), (V{5, 4, 3, 2}));
  EXPECT_EQ(o->invalidated, 1);

  a->SetAnchorAndSelect(3);
  a->SelectRangeFromAnchor(6);
  EXPECT_EQ(a->Selection(), (V{3, 4, 5, 6}));
  // The anchor stays at 3 whatever the last range was, so the new range runs from 3 down to 1 and
  // not from 6.
  a->SelectRangeFromAnchor(1);
  EXPECT_EQ(a->Selection(), (V{3, 2, 1}));
  // One earlier invalidation, then one for setting the anchor and one for each of the two ranges.
  EXPECT_EQ(o->invalidated, 4);
  // A negative end is ignored here, with neither a change nor an invalidation.
  a->SelectRangeFromAnchor(-1);
  EXPECT_EQ(o->invalidated, 4);

  // A range end past the rows is held to the last row.
  a->SelectRangeFromAnchor(40);
  EXPECT_EQ(a->Selection(), (V{3, 4, 5, 6, 7, 8, 9}));

  const int before = o->invalidated;
  // A row already selected never reaches the request hook.
  a->RequestSelect(9);  // already selected
  EXPECT_EQ(a->requests, 0);
  EXPECT_EQ(o->invalidated, before);
  a->SelectOnly(0);
  a->RequestSelect(4);
  EXPECT_EQ(a->requests, 1);
  EXPECT_EQ(a->Selection(), (V{0, 4}));
  a->UnregisterObserver(o.p);
}

TEST(ListAdapters, ARangeFromAnEmptySelectionNeverReadsAMissingEntry) {
  Held<SelectionAdapter> a(new SelectionAdapter(10));
  // No anchor, no entry: the row alone.
  a->SelectRangeFromAnchor(4);
  EXPECT_EQ(a->Selection(), std::vector<int>{4});
  // An anchor but an emptied list: from the anchor.
  a->SetAnchorAndSelect(2);
  a->ClearSelection();
  a->SelectRangeFromAnchor(5);
  EXPECT_EQ(a->Selection(), (std::vector<int>{2, 3, 4, 5}));
  // A stored -1 from SelectOnly(-1) stands for the last row.
  Held<SelectionAdapter> b(new SelectionAdapter(5));
  b->SelectOnly(-1);
  b->SelectRangeFromAnchor(2);
  EXPECT_EQ(b->Selection(), (std::vector<int>{4, 3, 2}));
}

// Range ends far past the rows, or over an adapter without rows, never
// fill the selection with rows that are not there.
TEST(ListAdapters, RangesHoldBothEndsToTheRows) {
  using V = std::vector<int>;
  Held<SelectionAdapter> a(new SelectionAdapter(10));
  a->ToggleSelection(7);
  a->SelectRangeFromLast(2000000);
  EXPECT_EQ(a->Selection(), (V{7, 8, 9}));
  // The toggle stores -500 as the last entry. Both ends of the range are then held to row 0, which
  // leaves that row alone, selected once.
  a->ToggleSelection(-500);  // a start outside the rows too
  a->SelectRangeFromLast(-2000000);
  EXPECT_EQ(a->Selection(), V{0});
  a->SetAnchorAndSelect(2000000);
  a->SelectRangeFromAnchor(7);
  EXPECT_EQ(a->Selection(), (V{9, 8, 7}));

  Held<SelectionAdapter> empty(new SelectionAdapter(0));
  Held<CountingObserver> o(new CountingObserver);
  empty->RegisterObserver(o.p);
  empty->SelectRangeFromAnchor(2000000);
  EXPECT_TRUE(empty->Selection().empty());
  empty->SetAnchorAndSelect(1);
  empty->SelectRangeFromAnchor(2000000);
  EXPECT_TRUE(empty->Selection().empty());
  empty->ToggleSelection(3);
  empty->SelectRangeFromLast(2000000);
  EXPECT_TRUE(empty->Selection().empty());
  // The two ranges from the anchor, setting the anchor and the range from the last entry send one
  // invalidation each, even though no row is selected; the toggle sends none.
  EXPECT_EQ(o->invalidated, 4);
  empty->UnregisterObserver(o.p);
}

// --- locators -----------------------------------------------------------

TEST(ListLocators, FixedLocatorTable) {
  Held<CountAdapter> a(new CountAdapter(3));
  Held<SListViewItemLocatorFix> f(
      new SListViewItemLocatorFix(SLayoutSize(54, SLayoutSize::dp), SLayoutSize(1, SLayoutSize::dp)));
  EXPECT_EQ(f->ItemAt(0), -1);  // no adapter yet
  EXPECT_EQ(f->TotalHeight(), 0);
  f->SetAdapter(a.p);
  struct Case {
    int position, item;
  };
  // A row takes 54 and its divider 1, so item n starts at 55 × n. Position 54 is the divider and
  // belongs to the item above it. Positions from 165 on give 3, the row count and not a valid
  // index, so a caller has to check for it; negative positions give 0.
  for (const Case& c :
       {Case{0, 0}, Case{54, 0}, Case{55, 1}, Case{110, 2}, Case{164, 2}, Case{165, 3}, Case{9999, 3}, Case{-5, 0}})
    EXPECT_EQ(f->ItemAt(c.position), c.item) << c.position;
  EXPECT_EQ(f->PositionOf(2), 110);
  // Three rows of 55 less the divider after the last one.
  EXPECT_EQ(f->TotalHeight(), 164);
  EXPECT_EQ(f->GetLineSize(), 55);
  f->SetScale(200);
  EXPECT_EQ(f->GetLineSize(), 110);
  // Changed without any notification: the fixed locator asks the adapter for its count on each
  // call.
  a->n = 0;
  EXPECT_EQ(f->TotalHeight(), 0);
  f->SetAdapter(nullptr);
}

struct Shape {
  int items, segments, depthChildren;  // children of the top branch
};

// Items are grouped in segments of 50 and the branches above hold up to ten children. So 51 items
// need two segments under the top, and 500 need ten. With 501 there are eleven, which takes
// another level and leaves two children at the top. Up to 50 items the single segment is itself
// the top and has no children, and an empty adapter still has that one segment.
TEST(ListLocators, FlexibleTreeShapes) {
  for (const Shape& s : {Shape{0, 1, 0}, Shape{1, 1, 0}, Shape{50, 1, 0}, Shape{51, 2, 2}, Shape{120, 3, 3},
                         Shape{500, 10, 10}, Shape{501, 11, 2}}) {
    Held<CountAdapter> a(new CountAdapter(s.items));
    Held<SListViewItemLocatorFlex> f(
        new SListViewItemLocatorFlex(SLayoutSize(30, SLayoutSize::px), SLayoutSize(0, SLayoutSize::px)));
    f->SetAdapter(a.p);
    EXPECT_EQ(f->SegmentCount(), s.segments) << s.items;
    const auto& tree = f->Tree();
    const HSTREEITEM top = tree.GetRootItem();
    // Handle 0 means no item. The check is fatal because the tree is read through this handle
    // below.
    ASSERT_NE(top, 0u);
    EXPECT_EQ(tree.GetNextSiblingItem(top), 0u);
    EXPECT_EQ(tree.GetItem(top).itemCount, s.items);
    int children = 0;
    for (HSTREEITEM c = tree.GetChildItem(top); c; c = tree.GetNextSiblingItem(c)) ++children;
    EXPECT_EQ(children, s.depthChildren) << s.items;
    f->SetAdapter(nullptr);
  }
  // 501 items: one child of 500 items over ten segments, one of a single item.
  Held<CountAdapter> a(new CountAdapter(501));
  Held<SListViewItemLocatorFlex> f(
      new SListViewItemLocatorFlex(SLayoutSize(30, SLayoutSize::px), SLayoutSize(0, SLayoutSize::px)));
  f->SetAdapter(a.p);
  const auto& tree = f->Tree();
  const HSTREEITEM big = tree.GetChildItem(tree.GetRootItem());
  EXPECT_EQ(tree.GetItem(big).itemCount, 500);
  const HSTREEITEM small = tree.GetNextSiblingItem(big);
  EXPECT_EQ(tree.GetItem(small).itemCount, 1);
  // The eleventh segment hangs directly under the top, with no branch of one child between them.
  EXPECT_EQ(tree.GetChildItem(small), 0u);
  f->SetAdapter(nullptr);
}

TEST(ListLocators, FlexibleEdgeCases) {
  Held<CountAdapter> a(new CountAdapter(0));
  Held<SListViewItemLocatorFlex> f(
      new SListViewItemLocatorFlex(SLayoutSize(30, SLayoutSize::dp), SLayoutSize(2, SLayoutSize::dp)));
  EXPECT_EQ(f->ItemAt(0), -1);
  f->SetAdapter(a.p);
  EXPECT_EQ(f->TotalHeight(), 0);
  EXPECT_EQ(f->ItemAt(0), -1);

  a->n = 3;
  // The flexible locator keeps heights in its tree, so a new row count takes effect only once it
  // is told about it.
  f->OnDataChanged();
  EXPECT_EQ(f->TotalHeight(), 3 * 32 - 2);
  // Item 0 covers 0 to 31, its height of 30 and the divider of 2.
  EXPECT_EQ(f->ItemAt(31), 0);
  EXPECT_EQ(f->ItemAt(32), 1);  // an item's end belongs to the next item
  // 94 is the total height, the first position past the end. This locator answers -1 there, where
  // the fixed one answers with an index.
  EXPECT_EQ(f->ItemAt(94), -1);
  f->SetHeightOf(0, 50);
  EXPECT_EQ(f->TotalHeight(), 3 * 32 - 2 + 20);
  // A measured height does not include the divider: 50 + 2 for item 0 and 30 + 2 for item 1.
  EXPECT_EQ(f->PositionOf(2), 52 + 32);
  f->SetHeightOf(0, 30);
  EXPECT_EQ(f->PositionOf(2), 64);
  f->SetHeightOf(1, 80);
  f->SetScale(150);  // drops the measured heights
  // Item 1 was set to 80 and is back at the default, 30 scaled to 45.
  EXPECT_EQ(f->GetHeightOf(1), 45);
  EXPECT_EQ(f->TotalHeight(), 3 * (45 + 3) - 3);
  f->SetAdapter(nullptr);
  EXPECT_EQ(f->TotalHeight(), 0);
  EXPECT_EQ(f->PositionOf(1), 0);
}

// Both locators against a prefix sum: every item's top and a spread of
// positions inside, at and around item boundaries.
TEST(ListLocators, PositionsAgreeWithPrefixSumsOverTenThousandRandomHeights) {
  constexpr int kCount = 10000, kDivider = 1;
  // The seed is fixed, so a failure shows up again with the same heights.
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> heights(1, 120);
  Held<CountAdapter> a(new CountAdapter(kCount));
  Held<SListViewItemLocatorFlex> f(
      new SListViewItemLocatorFlex(SLayoutSize(24, SLayoutSize::px), SLayoutSize(kDivider, SLayoutSize::px)));
  f->SetAdapter(a.p);
  std::vector<int> h(kCount);
  for (int i = 0; i < kCount; ++i) {
    h[i] = heights(rng);
    // One item in seven is never measured, so default and measured heights mix within a segment;
    // the model records the default of 24 for those.
    if (i % 7 != 3) f->SetHeightOf(i, h[i]);  // some keep the default
    else h[i] = 24;
  }
  // One entry more than there are items: top[i] is where item i starts and top[i + 1] is where its
  // divider ends.
  std::vector<long long> top(kCount + 1, 0);
  for (int i = 0; i < kCount; ++i) top[i + 1] = top[i] + h[i] + kDivider;
  ASSERT_EQ(f->TotalHeight(), top[kCount] - kDivider);
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(f->PositionOf(i), top[i]) << i;
    ASSERT_EQ(f->GetHeightOf(i), h[i]) << i;
    ASSERT_EQ(f->ItemAt(static_cast<int>(top[i])), i) << i;
    // The position just before the next item is the divider, which counts as item i. After the
    // last item there is no divider, so the same position equals the total height and gives -1.
    ASSERT_EQ(f->ItemAt(static_cast<int>(top[i + 1]) - 1), top[i + 1] - 1 < f->TotalHeight() ? i : -1) << i;
  }
  std::uniform_int_distribution<int> anywhere(0, f->TotalHeight() - 1);
  for (int k = 0; k < 20000; ++k) {
    const int p = anywhere(rng);
    // Finds the first item that starts beyond p; the one before it contains p. This needs the
    // starts to rise strictly, which the divider of 1 ensures.
    const int expected = static_cast<int>(std::upper_bound(top.begin(), top.end(), p) - top.begin()) - 1;
    ASSERT_EQ(f->ItemAt(p), expected) << p;
  }
  EXPECT_EQ(f->ItemAt(f->TotalHeight()), -1);

  Held<SListViewItemLocatorFix> fixed(
      new SListViewItemLocatorFix(SLayoutSize(37, SLayoutSize::px), SLayoutSize(kDivider, SLayoutSize::px)));
  fixed->SetAdapter(a.p);
  for (int k = 0; k < 20000; ++k) {
    const int p = std::uniform_int_distribution<int>(0, fixed->TotalHeight() - 1)(rng);
    // Rows of 37 with a divider of 1 repeat every 38 pixels, so a plain division gives the item.
    ASSERT_EQ(fixed->ItemAt(p), p / 38);
    ASSERT_LE(fixed->PositionOf(p / 38), p);
  }
  f->SetAdapter(nullptr);
  fixed->SetAdapter(nullptr);
}

}  // namespace
