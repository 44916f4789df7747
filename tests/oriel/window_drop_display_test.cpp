// Files dragged in from another program reach the framework window under
// the pointer: the host registers its tree's drop target for its window,
// and the tree's windows register their own targets with the container.
#include "host_display_fixture.h"
// X after the framework and gtest: Xlib's macros clash with their names.
#include "support/XdndDragSource.h"

namespace {

using test_support::XdndDragSource;

// Screen position and size of the host. Screen() adds kX and kY to client points, and the children
// meet at client x 150, half of kW.
constexpr int kX = 80, kY = 90, kW = 300, kH = 150;

// A window's target: records the calls and the files of a drop.
class FileTarget final : public IDropTarget {
 public:
  // Refuses each interface asked for, IUnknown included, and nulls the out pointer before it
  // fails.
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The count is only recorded: the target is a member of the fixture, so reaching zero in Release
  // must not delete it.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT DragEnter(IDataObject*, DWORD, POINTL pt, DWORD* effect) override {
    calls.push_back("DragEnter");
    enterAt = pt;
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragOver(DWORD, POINTL, DWORD* effect) override {
    calls.push_back("DragOver");
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragLeave() override {
    calls.push_back("DragLeave");
    return S_OK;
  }
  HRESULT Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    calls.push_back("Drop");
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data->GetData(&format, &medium) == S_OK) {
      auto drop = static_cast<HDROP>(medium.hGlobal);
      // The index 0xFFFFFFFF asks for the number of files instead of a path.
      const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        // With a null buffer the call returns the path's length without its terminator, which
        // sizes the string.
        std::wstring path(DragQueryFileW(drop, i, nullptr, 0), L'\0');
        // The size passed counts the terminator, hence the + 1; it lands on the null that the
        // string already keeps past its end. The returned length leaves it out again.
        path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size() + 1)));
        files.push_back(path);
      }
      // The HDROP lives in the medium, so the paths have to be copied out before this.
      ReleaseStgMedium(&medium);
    }
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  ULONG refs = 0;
  POINTL enterAt{};
  std::vector<std::string> calls;
  std::vector<std::wstring> files;
};

// Each line ends in CRLF and holds a percent-encoded UTF-8 path: the %20 in the first has to
// arrive as the space in "qv drop".
const char kUriList[] =
    "file:///tmp/qv%20drop/%E5%BD%95%E9%9F%B3%20%E4%B8%80.wav\r\n"
    "file:///tmp/plain.wav\r\n";

// Window 1 (left half) has a target; window 2 (right half) has none.
class WindowDropDisplayTest : public HostDisplayTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpHost(kX, kY, kW, kH,
                                      L"<window id='1' pos='0,0,150,-0' colorBkgnd='#ffe0e0'/>"
                                      L"<window id='2' pos='150,0,-0,-0' colorBkgnd='#e0e0ff'/>"));
    ASSERT_NO_FATAL_FAILURE(ShowForDrops());
    ASSERT_TRUE(host->AddDropTarget(host->FindDescendantById(1)->GetHandle(), &target));
    topX = Win32XWindowOf(host->Hwnd());
  }
  static POINT Screen(int x, int y) { return POINT{kX + x, kY + y}; }
  // ReplyCount() runs over the whole life of the source, so n is a total and not the number of new
  // replies: one drag waits for 1, 2, then 3.
  bool Replies(XdndDragSource& source, size_t n) {
    return pumpUntil([&] { return source.ReplyCount() >= n; });
  }

  FileTarget target;
  Window topX = 0;
};

TEST_F(WindowDropDisplayTest, FilesDroppedOverAWindowWithATargetReachItAndItsNeighbourGetsNothing) {
  XdndDragSource source(XdndDragSource::Offers{{"text/uri-list", kUriList}, {"text/plain;charset=utf-8", "two files"}});
  source.Enter(topX);
  // Client x 220 is past 150, so this lies in window 2; on the screen it is (300, 160).
  source.Position(topX, Screen(220, 70));
  ASSERT_TRUE(Replies(source, 1));
  EXPECT_FALSE(source.Replies()[0].Accepted()) << "the neighbour takes nothing";
  EXPECT_TRUE(target.calls.empty());

  // Client x 60 falls in window 1, so the same drag crosses from the neighbour without a new
  // Enter.
  source.Position(topX, Screen(60, 70));
  ASSERT_TRUE(Replies(source, 2));
  EXPECT_TRUE(source.Replies()[1].Accepted());
  EXPECT_EQ(target.enterAt.x, kX + 60) << "screen points, as the target's contract says";
  source.Drop(topX);
  ASSERT_TRUE(Replies(source, 3));

  // The single position over window 1 gives DragEnter and no DragOver, and the drop ends the drag
  // without a DragLeave.
  EXPECT_EQ(target.calls, (std::vector<std::string>{"DragEnter", "Drop"}));
  EXPECT_EQ(target.files, (std::vector<std::wstring>{L"/tmp/qv drop/录音 一.wav", L"/tmp/plain.wav"}));
  const auto replies = source.Replies();
  EXPECT_EQ(replies[2].type, "XdndFinished");
  EXPECT_TRUE(replies[2].Accepted());
  EXPECT_EQ(host->GetDropTargetDispatcher().GetCurrentWindow(), 0u);
}

TEST_F(WindowDropDisplayTest, ADragLeavingTheHostGivesTheWindowDragLeave) {
  XdndDragSource source(XdndDragSource::Offers{{"text/uri-list", kUriList}});
  source.Enter(topX);
  source.Position(topX, Screen(40, 40));
  ASSERT_TRUE(Replies(source, 1));
  source.Leave(topX);
  // The wait is on the target's own calls, not on a further reply to the source.
  ASSERT_TRUE(pumpUntil([&] { return target.calls.size() >= 2; }));
  EXPECT_EQ(target.calls, (std::vector<std::string>{"DragEnter", "DragLeave"}));
  EXPECT_EQ(host->GetDropTargetDispatcher().GetCurrentWindow(), 0u);
}

}  // namespace
