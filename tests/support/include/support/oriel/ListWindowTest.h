// The list controls' display tests: one list control made from a layout in
// a real window on the screen, over the framework's application with its
// system resources, driven by XTest.
#pragma once

#include "support/oriel/SwndWindowHost.h"
#include "support/oriel/list_test_input.h"

template <class View>
class ListWindowTest : public OrielAppTest {
 protected:
  // The window at (x, y) of `width`×`height` on the screen; `layout` holds
  // the one control, which fills it.
  ListWindowTest(int x, int y, int width, int height, const wchar_t* layout)
      : x_(x), y_(y), width_(width), height_(height), layout_(layout) {}

  // Makes the window and its control, not shown yet.
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    OrielAppTest::SetUp();
    ASSERT_EQ(app->LoadSystemResources(BundleProvider()) & 1, 0);
    host = new SwndWindowHost(x_, y_, width_, height_);
    host->wheelToHover = TRUE;
    host->CreateChildrenFromString(layout_);
    view = static_cast<View*>(host->GetRelative(GSW_FIRSTCHILD));
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    CloseHost();
    OrielAppTest::TearDown();
  }
  void CloseHost() {
    if (!host) return;
    host->SendSwndMessage(SWM_DESTROY);
    host->Release();
    host = nullptr;
  }
  // Shows the window and waits until it is on the screen.
  void Show() {
    ShowWindow(host->Hwnd(), SW_SHOW);
    ASSERT_TRUE(waitViewable(host->Hwnd()));
  }

  // The screen's pixel at (x, y) of the window.
  unsigned long At(int x, int y) { return screenPixel(x_ + x, y_ + y); }
  // A drag with the first button from one point of the window to another,
  // through the middle.
  void Drag(int fromX, int fromY, int toX, int toY) {
    moveMouse(x_ + fromX, y_ + fromY);
    pumpFor(50);
    PressButton(1, true);
    pumpFor(50);
    moveMouse(x_ + (fromX + toX) / 2, y_ + (fromY + toY) / 2);
    pumpFor(50);
    moveMouse(x_ + toX, y_ + toY);
    pumpFor(100);
    PressButton(1, false);
    pumpFor(50);
  }
  // The vertical thumb, grabbed in its middle, dragged to `y` of the window.
  void DragThumbTo(int y) {
    const RECT thumb = view->GetPartRect(true, SPanel::kPartThumb);
    const int x = (thumb.left + thumb.right) / 2;
    Drag(x, (thumb.top + thumb.bottom) / 2, x, y);
  }

  SwndWindowHost* host = nullptr;
  View* view = nullptr;

 private:
  int x_, y_, width_, height_;
  const wchar_t* layout_;
};
