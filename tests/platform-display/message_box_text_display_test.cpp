// A message box shows its text whole: a long reply (a crash upload's
// service may answer pages) grows the box and wraps, and what still does
// not fit scrolls; the text never runs under the button or off the box's
// edge. Read back from the box's pixels while it waits for its answer.
#include "support/display/display_helper.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/Wait.h"

namespace {

constexpr char kTitle[] = "长回复";

// The box's pixels as dark (text) or not.
struct Picture {
  int width = 0, height = 0;
  std::vector<bool> ink;
  bool At(int x, int y) const { return ink[static_cast<size_t>(y) * width + x]; }
};

bool Grab(::Window xid, Picture& picture) {
  Display* d = userDisplay();
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(d, xid, &attributes) || attributes.map_state != IsViewable) return false;
  XImage* image = XGetImage(d, xid, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return false;
  picture.width = attributes.width;
  picture.height = attributes.height;
  picture.ink.assign(static_cast<size_t>(picture.width) * picture.height, false);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const unsigned long rgb = XGetPixel(image, x, y);
      const int luminance = static_cast<int>(((rgb >> 16 & 0xff) * 3 + (rgb >> 8 & 0xff) * 6 + (rgb & 0xff)) / 10);
      picture.ink[static_cast<size_t>(y) * picture.width + x] = luminance < 110;
    }
  XDestroyImage(image);
  return true;
}

// The button sits 12 px above the bottom and 10 px from the right, 80×26;
// the text keeps 16 px from the left and right edges and stays above the
// button's row.
constexpr int kButtonRow = 26 + 2 * 12;
bool InButton(const Picture& p, int x, int y) {
  return x >= p.width - 90 && x < p.width - 10 && y >= p.height - 38 && y < p.height - 12;
}

// Ink where the text must never be: in the button's row outside the
// button, and in the right margin. Empty when there is none.
std::string InkOutsideTheText(const Picture& p) {
  for (int y = p.height - kButtonRow; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.At(x, y) && !InButton(p, x, y))
        return "text in the button's row at " + std::to_string(x) + "," + std::to_string(y);
  for (int y = 0; y < p.height - kButtonRow; ++y)
    for (int x = p.width - 15; x < p.width; ++x)
      if (p.At(x, y)) return "text in the right margin at " + std::to_string(x) + "," + std::to_string(y);
  return "";
}

// The lowest row of the text area that holds ink, or -1.
int LowestTextRow(const Picture& p) {
  for (int y = p.height - kButtonRow - 1; y >= 0; --y)
    for (int x = 0; x < p.width - 15; ++x)
      if (p.At(x, y)) return y;
  return -1;
}

bool SameText(const Picture& a, const Picture& b) {
  for (int y = 0; y < a.height - kButtonRow; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.At(x, y) != b.At(x, y)) return false;
  return true;
}

std::wstring Reply(int lines) {
  std::wstring text;
  for (int i = 1; i <= lines; ++i)
    text += L"第" + std::to_wstring(i) + L"行：上传已收到，记录编号 20261213-" + std::to_wstring(i) + L"\n";
  // One line with no place to break but between letters.
  text += std::wstring(300, L'x') + L"\nend";
  return text;
}

struct Seen {
  bool found = false;
  Picture first, scrolled;
};

// Shows the box and, from a user's thread, reads it back, presses `scrollKey`
// (0: none) and reads it again, then answers it with Enter.
Seen ShowAndRead(const std::wstring& text, KeySym scrollKey, UINT type = MB_OK) {
  Seen seen;
  std::thread user([&] {
    ::Window xid = 0;
    seen.found = test_support::WaitUntil(
        [&] {
          const auto found = viewableWindowsTitled(kTitle);
          if (found.empty()) return false;
          xid = found[0];
          // Painted: its light background in the corners, and its text.
          return Grab(xid, seen.first) && !seen.first.At(1, 1) &&
                 !seen.first.At(seen.first.width - 2, seen.first.height - 2) && LowestTextRow(seen.first) >= 0;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(50));
    if (seen.found) {
      XSetInputFocus(userDisplay(), xid, RevertToParent, CurrentTime);
      XSync(userDisplay(), False);
      if (scrollKey) {
        tapKey(scrollKey);
        test_support::WaitUntil([&] { return Grab(xid, seen.scrolled) && !SameText(seen.first, seen.scrolled); },
                                std::chrono::seconds(10), std::chrono::milliseconds(50));
      }
    }
    // Answered until it is gone (a key lost on a slow server is pressed again).
    test_support::WaitUntil(
        [&] {
          if (viewableWindowsTitled(kTitle).empty()) return true;
          if (xid) XSetInputFocus(userDisplay(), xid, RevertToParent, CurrentTime);
          tapKey(XK_Return);
          return viewableWindowsTitled(kTitle).empty();
        },
        std::chrono::seconds(20), std::chrono::milliseconds(200));
  });
  MessageBoxW(nullptr, text.c_str(), L"长回复", type);
  user.join();
  return seen;
}

TEST(MessageBoxText, ALongReplyGrowsTheBoxAndWrapsAboveTheButton) {
  const Seen seen = ShowAndRead(Reply(12), 0);
  ASSERT_TRUE(seen.found) << "the box was not shown with its text";
  const Picture& p = seen.first;
  EXPECT_GT(p.height, 150) << "the box did not grow for its text";
  EXPECT_LE(p.width, 640);
  EXPECT_EQ(InkOutsideTheText(p), "");
  // The text reaches the bottom of its area: the box was grown to it, not
  // past it.
  EXPECT_GE(LowestTextRow(p), p.height - kButtonRow - 40) << "box " << p.width << "x" << p.height;
}

TEST(MessageBoxText, AReplyLongerThanTheScreenScrollsAboveTheButton) {
  const Seen seen = ShowAndRead(Reply(400), XK_End);
  ASSERT_TRUE(seen.found) << "the box was not shown with its text";
  const Picture& p = seen.first;
  int screenHeight = DisplayHeight(userDisplay(), DefaultScreen(userDisplay()));
  EXPECT_LE(p.height, screenHeight);
  EXPECT_EQ(InkOutsideTheText(p), "");
  ASSERT_EQ(seen.scrolled.width, p.width) << "End did not scroll the text";
  EXPECT_FALSE(SameText(p, seen.scrolled));
  EXPECT_EQ(InkOutsideTheText(seen.scrolled), "");
}

// A short text keeps the small box.
TEST(MessageBoxText, AShortTextKeepsTheSmallBox) {
  const Seen seen = ShowAndRead(L"上传成功", 0);
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.first.width, 360);
  EXPECT_EQ(seen.first.height, 150);
  EXPECT_EQ(InkOutsideTheText(seen.first), "");
}

// Each button's label sits in its middle: as much room above its ink as
// below, and left as right (the bearings of the glyphs counted).
TEST(MessageBoxText, EachButtonsLabelIsCentredInItsButton) {
  for (UINT type : {static_cast<UINT>(MB_OK), static_cast<UINT>(MB_YESNOCANCEL)}) {
    SCOPED_TRACE(type);
    const Seen seen = ShowAndRead(L"确认一下", 0, type);
    ASSERT_TRUE(seen.found);
    const Picture& p = seen.first;
    const int count = type == MB_OK ? 1 : 3;
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      // The button's inside, within its one-pixel frame.
      const int left = p.width - count * 90 + i * 90 + 1, right = left + 78;
      const int top = p.height - 38 + 1, bottom = top + 24;
      int inkTop = bottom, inkBottom = top - 1, inkLeft = right, inkRight = left - 1;
      for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
          if (p.At(x, y)) {
            inkTop = std::min(inkTop, y);
            inkBottom = std::max(inkBottom, y);
            inkLeft = std::min(inkLeft, x);
            inkRight = std::max(inkRight, x);
          }
      ASSERT_LE(inkTop, inkBottom) << "no label in the button";
      EXPECT_GE(inkTop - top, 3) << "the label touches the button's upper edge";
      EXPECT_GE(bottom - 1 - inkBottom, 3) << "the label touches the button's lower edge";
      EXPECT_LE(std::abs((inkTop - top) - (bottom - 1 - inkBottom)), 2)
          << "ink rows " << inkTop - top << ".." << inkBottom - top << " of " << bottom - top;
      EXPECT_LE(std::abs((inkLeft - left) - (right - 1 - inkRight)), 2)
          << "ink columns " << inkLeft - left << ".." << inkRight - left << " of " << right - left;
    }
  }
}

}  // namespace
