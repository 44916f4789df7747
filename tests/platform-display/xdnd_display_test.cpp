// Files and text dragged in from another program: a drag source of the
// test's own, on a second X connection that owns XdndSelection, speaks the
// X drag-and-drop protocol to our windows, and each registered window's
// IDropTarget hears DragEnter/DragOver/DragLeave/Drop.
#include "support/display/display_helper.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <poll.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/XdndDragSource.h"
#include "win32/ole.h"

namespace {

using test_support::XdndDragSource;

// Pumps our side until the source has `count` replies.
bool WaitReplies(XdndDragSource& source, size_t count) {
  // Replies add up over the life of a source, so callers pass the running total and not the number
  // of new ones.
  return pumpUntil([&] { return source.ReplyCount() >= count; });
}

struct Call {
  std::string what;
  DWORD keys = 0;
  POINTL pt{};
  DWORD effectIn = 0;
  // Filled in where the Call is built, which is inside the target's method, so it names the thread
  // that made the call.
  DWORD thread = GetCurrentThreadId();
};

// A window's drop target: records each call, answers `answer`, and reads
// what the drag carries where a program would.
class RecordingTarget final : public IDropTarget {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IDropTarget) {
      *out = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The count starts at 0, not at 1 as for a heap object, so refs shows just the references that
  // others hold. Release never deletes.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack

  HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
    calls.push_back(Call{"DragEnter", keys, pt, *effect});
    FORMATETC files{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    FORMATETC text{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // QueryGetData only asks whether a format is on offer and does not fetch it. Text is the one
    // format read during DragEnter, so a drag with just files converts nothing before the drop.
    offersFiles = data->QueryGetData(&files) == S_OK;
    offersText = data->QueryGetData(&text) == S_OK;
    if (offersText) enteredText = readText(data);
    *effect = answer;
    return S_OK;
  }
  HRESULT DragOver(DWORD keys, POINTL pt, DWORD* effect) override {
    calls.push_back(Call{"DragOver", keys, pt, *effect});
    *effect = answer;
    return S_OK;
  }
  HRESULT DragLeave() override {
    calls.push_back(Call{"DragLeave"});
    return S_OK;
  }
  // Reads the file list the way a program would, then tries a buffer that is too short and an
  // index past the end. The results are kept in members for the test to check after the call.
  HRESULT Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
    calls.push_back(Call{"Drop", keys, pt, *effect});
    FORMATETC files{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data->GetData(&files, &medium) == S_OK) {
      auto drop = static_cast<HDROP>(medium.hGlobal);
      // The index 0xFFFFFFFF asks for the number of files.
      const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        // Without a buffer the call returns the length less the terminator. The size passed next
        // is one larger, so that the terminator falls on the string's own closing NUL.
        std::wstring path(DragQueryFileW(drop, i, nullptr, 0), L'\0');
        const UINT copied = DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
        path.resize(copied);
        droppedFiles.push_back(path);
      }
      // Filled with x so that a missing terminator would show. Four characters hold "/tm" and a
      // NUL, and the call returns 3.
      wchar_t shortBuffer[4] = {L'x', L'x', L'x', L'x'};
      shortCopy = DragQueryFileW(drop, 0, shortBuffer, 4);
      shortText = shortBuffer;
      // Valid indexes end at count - 1. pastEnd starts at 99, so the expected 0 can only come from
      // this call. shortText was copied before, as the buffer is used again here.
      pastEnd = DragQueryFileW(drop, count, shortBuffer, 4);
      // Frees the block together with the medium, so DragFinish is not called on it.
      ReleaseStgMedium(&medium);
    }
    *effect = answer;
    return S_OK;
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& call : calls) out.push_back(call.what);
    return out;
  }

  static std::wstring readText(IDataObject* data) {
    FORMATETC text{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    // A marker that differs from an empty text, so a failed fetch is visible in the test's
    // message.
    if (data->GetData(&text, &medium) != S_OK) return L"<none>";
    // The text is copied before the block is unlocked and released, after which the pointer is no
    // longer valid.
    std::wstring result = static_cast<const wchar_t*>(GlobalLock(medium.hGlobal));
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return result;
  }

  ULONG refs = 0;
  // Written to *effect by DragEnter, DragOver and Drop; a test sets it to choose what the target
  // accepts.
  DWORD answer = DROPEFFECT_COPY;
  std::vector<Call> calls;
  bool offersFiles = false, offersText = false;
  std::wstring enteredText;
  std::vector<std::wstring> droppedFiles;
  UINT shortCopy = 0, pastEnd = 99;
  std::wstring shortText;
};

// A link list as file managers write it: CRLF lines, a comment, a link to
// somewhere else, a file of another machine and the localhost form.
const char kUriList[] =
    "# two files\r\n"
    "file:///tmp/qv%20drop/%E5%BD%95%E9%9F%B3%20%E4%B8%80.wav\r\n"
    "http://example.invalid/not-a-file.wav\r\n"
    "file://elsewhere.invalid/tmp/far.wav\r\n"
    "file://localhost/tmp/plain.wav\r\n";
// What must be left of kUriList: escapes are decoded as UTF-8 (%20 is a space), the localhost form
// loses its host, and the comment, the http link and the other machine's file are left out. The
// order is kept.
const std::vector<std::wstring> kDroppedPaths = {L"/tmp/qv drop/录音 一.wav", L"/tmp/plain.wav"};

// One top-level window, 400 x 200 at (60, 60): a child with a drop target
// on the left half, a neighbour without one on the right half.
class Xdnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    top = CreateWindowExW(0, windows.name(), L"drop here", WS_POPUP | WS_VISIBLE, 60, 60, 400, 200, nullptr, nullptr,
                          nullptr, nullptr);
    withTarget =
        CreateWindowExW(0, windows.name(), L"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, top, nullptr, nullptr, nullptr);
    neighbour = CreateWindowExW(0, windows.name(), L"", WS_CHILD | WS_VISIBLE, 200, 0, 200, 200, top, nullptr, nullptr,
                                nullptr);
    ASSERT_TRUE(top && withTarget && neighbour);
    ASSERT_TRUE(waitViewable(top));
    // The registration takes the one reference that tests later see in target.refs.
    ASSERT_EQ(RegisterDragDrop(withTarget, &target), S_OK);
    topX = Win32XWindowOf(top);
    // The window's origin (60, 60) plus (50, 60) gives (110, 120). The neighbour starts 200
    // further right, so its point is (310, 120).
    overTarget = screenOf(withTarget, 50, 60);
    overNeighbour = screenOf(neighbour, 50, 60);
  }
  void TearDown() override {
    // A test may have revoked the target already, so the result is not checked. Destroying the top
    // window takes both children with it.
    RevokeDragDrop(withTarget);
    if (top) DestroyWindow(top);
  }

  static POINT screenOf(HWND hwnd, int x, int y) {
    POINT point{x, y};
    ClientToScreen(hwnd, &point);
    return point;
  }

  RecordingClass windows{L"XdndTestWindow"};
  RecordingTarget target;
  HWND top = nullptr, withTarget = nullptr, neighbour = nullptr;
  Window topX = 0;
  POINT overTarget{}, overNeighbour{};
};

TEST_F(Xdnd, TwoFilesDropOnTheTargetAndNowhereElse) {
  // Four types are one more than an XdndEnter message can hold itself, so the full list has to be
  // read from the source's XdndTypeList property.
  XdndDragSource source(XdndDragSource::Offers{{"text/uri-list", kUriList},
                                               {"text/plain;charset=utf-8", "two files"},
                                               {"x-test/one", "1"},
                                               {"x-test/two", "2"}});
  ASSERT_TRUE(source.OwnsSelection());
  // The mark sits on the X window of the top-level window, although the target is registered on a
  // child.
  EXPECT_EQ(source.AwareVersion(topX), 5);

  source.Enter(topX);
  // Begins over the half without a target: the source gets a refusal and the target hears nothing.
  source.Position(topX, overNeighbour);
  ASSERT_TRUE(WaitReplies(source, 1));
  EXPECT_EQ(source.Replies()[0].type, "XdndStatus");
  EXPECT_EQ(source.Replies()[0].flags & 1, 0) << "the neighbour has no target";
  EXPECT_TRUE(target.calls.empty());

  // Shift is released only after the reply has come, so it is surely down while the position is
  // handled. The next position must then come without MK_SHIFT.
  pressKey(XK_Shift_L);
  source.Position(topX, overTarget);
  ASSERT_TRUE(WaitReplies(source, 2));
  releaseKey(XK_Shift_L);
  // Still inside the same child, so this is a DragOver. The two positions after it leave the child
  // and come back, giving DragLeave and a second DragEnter.
  source.Position(topX, POINT{overTarget.x + 7, overTarget.y + 3});
  ASSERT_TRUE(WaitReplies(source, 3));
  source.Position(topX, overNeighbour);
  ASSERT_TRUE(WaitReplies(source, 4));
  source.Position(topX, overTarget);
  ASSERT_TRUE(WaitReplies(source, 5));
  source.Drop(topX);
  ASSERT_TRUE(WaitReplies(source, 6));

  EXPECT_EQ(target.names(), (std::vector<std::string>{"DragEnter", "DragOver", "DragLeave", "DragEnter", "Drop"}));
  // Must hold before calls[0] and calls[1] are used below.
  ASSERT_EQ(target.calls.size(), 5u);
  const Call& enter = target.calls[0];
  EXPECT_EQ(enter.pt.x, overTarget.x);
  EXPECT_EQ(enter.pt.y, overTarget.y);
  EXPECT_TRUE(enter.keys & MK_SHIFT) << "keys held during the drag come as MK_*";
  EXPECT_EQ(enter.effectIn, static_cast<DWORD>(DROPEFFECT_COPY));
  for (const Call& call : target.calls) EXPECT_EQ(call.thread, GetCurrentThreadId()) << call.what;
  EXPECT_EQ(target.calls[1].pt.x, overTarget.x + 7);
  EXPECT_FALSE(target.calls[1].keys & MK_SHIFT);
  EXPECT_TRUE(target.offersFiles);
  EXPECT_TRUE(target.offersText);

  EXPECT_EQ(target.droppedFiles, kDroppedPaths);
  EXPECT_EQ(target.shortCopy, 3u) << "a short buffer gets what fits and a terminator";
  EXPECT_EQ(target.shortText, L"/tm");
  EXPECT_EQ(target.pastEnd, 0u);

  const auto replies = source.Replies();
  const Atom copy = source.Intern("XdndActionCopy");
  // One entry per position sent: neighbour, target, target, neighbour, target. Bit 0 of the flags
  // says accepted, and a refusal carries None as its action.
  const std::vector<long> accepted = {0, 1, 1, 0, 1};
  for (size_t i = 0; i < accepted.size(); ++i) {
    EXPECT_EQ(replies[i].type, "XdndStatus") << i;
    EXPECT_EQ(replies[i].flags & 1, accepted[i]) << i;
    EXPECT_EQ(replies[i].action, accepted[i] ? copy : None) << i;
  }
  EXPECT_EQ(replies[5].type, "XdndFinished");
  EXPECT_EQ(replies[5].flags & 1, 1);
  EXPECT_EQ(replies[5].action, copy);
}

TEST_F(Xdnd, LeavingGivesDragLeaveAndTextArrivesAsUnicode) {
  XdndDragSource source(XdndDragSource::Offers{{"text/plain;charset=utf-8", "录音 – 拖放 ✓"}});
  source.Enter(topX);
  source.Position(topX, overTarget);
  ASSERT_TRUE(WaitReplies(source, 1));
  source.Leave(topX);
  // Leaving gets no reply from our side, so the wait is on the target's calls and not on the
  // source's.
  ASSERT_TRUE(pumpUntil([&] { return target.calls.size() >= 2; }));
  // Gives a stray call or an unwanted XdndFinished time to arrive before both are ruled out.
  pumpFor(200);
  EXPECT_EQ(target.names(), (std::vector<std::string>{"DragEnter", "DragLeave"}));
  EXPECT_FALSE(target.offersFiles) << "text is no file list";
  EXPECT_EQ(target.enteredText, L"录音 – 拖放 ✓");
  EXPECT_EQ(source.Replies().size(), 1u) << "no XdndFinished without a drop";
}

// The requested action is used if the target's answer includes it: Move against Copy|Move stays
// Move. Move against Copy alone turns into Copy. With DROPEFFECT_NONE the position is refused, and
// the drop that follows reaches the target as DragLeave.
TEST_F(Xdnd, StatusCarriesTheTargetsEffect) {
  struct Case {
    const char* requested;
    DWORD answer;
    const char* expected;  // nullptr: refused
  };
  const Case cases[] = {
      {"XdndActionCopy", DROPEFFECT_COPY, "XdndActionCopy"},
      {"XdndActionMove", DROPEFFECT_COPY | DROPEFFECT_MOVE, "XdndActionMove"},
      {"XdndActionMove", DROPEFFECT_COPY, "XdndActionCopy"},
      {"XdndActionCopy", DROPEFFECT_NONE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.requested) + " answered " + std::to_string(c.answer));
    // The target is shared by the cases, so its calls are reset; each case has a source of its
    // own, whose replies count from zero.
    target.calls.clear();
    target.answer = c.answer;
    XdndDragSource source(XdndDragSource::Offers{{"text/uri-list", kUriList}});
    source.Enter(topX);
    source.Position(topX, overTarget, c.requested);
    ASSERT_TRUE(WaitReplies(source, 1));
    source.Drop(topX);
    ASSERT_TRUE(WaitReplies(source, 2));
    const auto replies = source.Replies();
    const Atom expected = c.expected ? source.Intern(c.expected) : None;
    EXPECT_EQ(replies[0].flags & 1, c.expected ? 1 : 0);
    EXPECT_EQ(replies[0].action, expected);
    EXPECT_EQ(replies[1].type, "XdndFinished");
    EXPECT_EQ(replies[1].flags & 1, c.expected ? 1 : 0);
    EXPECT_EQ(replies[1].action, expected);
    EXPECT_EQ(target.names(), (std::vector<std::string>{"DragEnter", c.expected ? "Drop" : "DragLeave"}));
    // The one conversion is the GetData in Drop; DragEnter only queries, so a refused drag fetches
    // nothing.
    EXPECT_EQ(source.Conversions(), c.expected ? 1 : 0) << "data is fetched only when asked for";
  }
}

TEST_F(Xdnd, RegistrationRulesAndTheAwareMark) {
  RecordingTarget other;
  EXPECT_EQ(RegisterDragDrop(withTarget, &other), DRAGDROP_E_ALREADYREGISTERED);
  EXPECT_EQ(RegisterDragDrop(neighbour, nullptr), E_INVALIDARG);
  EXPECT_EQ(RegisterDragDrop(reinterpret_cast<HWND>(0x7FFF0001), &other), DRAGDROP_E_INVALIDHWND);
  EXPECT_EQ(RevokeDragDrop(neighbour), DRAGDROP_E_NOTREGISTERED);
  // Failed registrations must not keep a reference: `other` lives on this test's stack.
  EXPECT_EQ(other.refs, 0u);
  EXPECT_EQ(target.refs, 1u) << "a registered target is held";

  HWND plain = CreateWindowExW(0, windows.name(), L"no targets", WS_POPUP | WS_VISIBLE, 500, 60, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(waitViewable(plain));
  XdndDragSource source(XdndDragSource::Offers{{"text/uri-list", kUriList}});
  EXPECT_EQ(source.AwareVersion(Win32XWindowOf(plain)), 0);
  // A source that ignores the mark still gets a refusal.
  source.Enter(Win32XWindowOf(plain));
  source.Position(Win32XWindowOf(plain), screenOf(plain, 10, 10));
  ASSERT_TRUE(WaitReplies(source, 1));
  EXPECT_EQ(source.Replies()[0].flags & 1, 0);
  DestroyWindow(plain);

  // The mark stays while any window of the top-level one has a target.
  ASSERT_EQ(RegisterDragDrop(neighbour, &other), S_OK);
  EXPECT_EQ(RevokeDragDrop(withTarget), S_OK);
  EXPECT_EQ(target.refs, 0u);
  EXPECT_EQ(source.AwareVersion(topX), 5);
  EXPECT_EQ(RevokeDragDrop(neighbour), S_OK);
  EXPECT_EQ(source.AwareVersion(topX), 0);
}

TEST_F(Xdnd, AWindowDestroyedMidDragLetsItsTargetGo) {
  HWND other = CreateWindowExW(0, windows.name(), L"closes mid-drag", WS_POPUP | WS_VISIBLE, 500, 60, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(waitViewable(other));
  RecordingTarget otherTarget;
  ASSERT_EQ(RegisterDragDrop(other, &otherTarget), S_OK);
  {
    // This source goes away at the end of the block without sending a leave or a drop, so the drag
    // it began stays open on our side.
    XdndDragSource source(XdndDragSource::Offers{{"text/uri-list", kUriList}});
    source.Enter(Win32XWindowOf(other));
    source.Position(Win32XWindowOf(other), screenOf(other, 10, 10));
    ASSERT_TRUE(WaitReplies(source, 1));
  }
  EXPECT_EQ(otherTarget.names(), (std::vector<std::string>{"DragEnter"}));
  // Gives back the registration's reference. The one that remains belongs to the open drag.
  EXPECT_EQ(RevokeDragDrop(other), S_OK);
  DestroyWindow(other);
  EXPECT_EQ(otherTarget.refs, 1u) << "the unfinished drag still holds it";

  XdndDragSource next(XdndDragSource::Offers{{"text/uri-list", kUriList}});
  next.Enter(topX);
  next.Position(topX, overTarget);
  ASSERT_TRUE(WaitReplies(next, 1));
  // Another source's drag replaces the abandoned one, and with that the last reference to
  // otherTarget is given up, while it is still alive on the stack.
  EXPECT_EQ(otherTarget.refs, 0u);
  next.Leave(topX);
  ASSERT_TRUE(pumpUntil([&] { return target.calls.size() >= 2; }));
}

// Blocks made by hand: narrow paths, an unaligned list, a cut-off last
// path and a block too small for its header.
HDROP dropBlock(DWORD offset, BOOL wide, const void* paths, size_t bytes) {
  // The block is asked for with no room after the paths, so the list ends where the caller's bytes
  // end. The offset must be at least sizeof(DROPFILES), or the paths would overwrite the header.
  HGLOBAL memory = GlobalAlloc(GHND, offset + bytes);
  auto* at = static_cast<unsigned char*>(GlobalLock(memory));
  DROPFILES header{};
  header.pFiles = offset;
  header.pt = POINT{12, 34};
  header.fWide = wide;
  std::memcpy(at, &header, sizeof header);
  // Copied as bytes because the offset may be odd, which leaves wide characters unaligned.
  std::memcpy(at + offset, paths, bytes);
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

// Returns at most 63 characters, as the buffer also holds the terminator.
std::wstring fileAt(HDROP drop, UINT index) {
  wchar_t buffer[64] = {};
  const UINT copied = DragQueryFileW(drop, index, buffer, 64);
  return std::wstring(buffer, copied);
}

TEST(DropFiles, BlocksAreReadWithinTheirSize) {
  const char narrow[] = "/a.wav\0/b c.wav\0";  // and the literal's NUL ends the list
  // sizeof counts the literal's own NUL: 7 bytes for the first path, 9 for the second and 1 for
  // the end of the list, 17 in all.
  HDROP drop = dropBlock(sizeof(DROPFILES), FALSE, narrow, sizeof narrow);
  EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 2u);
  EXPECT_EQ(fileAt(drop, 1), L"/b c.wav");
  POINT point{};
  EXPECT_TRUE(DragQueryPoint(drop, &point));
  EXPECT_EQ(point.x, 12);
  EXPECT_EQ(point.y, 34);
  DragFinish(drop);

  const wchar_t cut[] = {L'/', L'x', 0, L'/', L'y'};  // the second path never ends
  // One byte past the header puts the wide characters at an odd address.
  drop = dropBlock(sizeof(DROPFILES) + 1, TRUE, cut, sizeof cut);
  // Only "/x" has its terminator inside the block; "/y" runs into the end and is not counted.
  EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 1u);
  EXPECT_EQ(fileAt(drop, 0), L"/x");
  // Asking for the length changes nothing, so a second call gives the same 2.
  EXPECT_EQ(DragQueryFileW(drop, 0, nullptr, 0), 2u);
  EXPECT_EQ(DragQueryFileW(drop, 0, nullptr, 0), 2u);
  wchar_t none[1] = {L'q'};
  EXPECT_EQ(DragQueryFileW(drop, 0, none, 0), 0u) << "a zero-size buffer is not written";
  EXPECT_EQ(none[0], L'q');
  DragFinish(drop);

  // Four bytes cannot hold a DROPFILES header, so the block must read as having no files and no
  // point.
  HGLOBAL tiny = GlobalAlloc(GHND, 4);
  EXPECT_EQ(DragQueryFileW(static_cast<HDROP>(tiny), 0xFFFFFFFF, nullptr, 0), 0u);
  EXPECT_FALSE(DragQueryPoint(static_cast<HDROP>(tiny), &point));
  GlobalFree(tiny);
}

}  // namespace
