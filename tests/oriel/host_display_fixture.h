// The framework's windows in a real host window on the X server: the
// application, one host holding the test's layout, shown and given the
// focus as a user's click would (or registered for drops from other
// programs), and taken down after each test.
#pragma once

#include "support/oriel/OrielAppTest.h"
#include "support/oriel/SwndWindowHost.h"
// After the framework: Xlib's macros clash with its names.
#include "support/display/display_helper.h"

class HostDisplayTest : public OrielAppTest {
 protected:
  // The application and a host at (x, y), w by h, holding `layout`; not
  // shown yet. Fails the test where there is no display.
  void SetUpHost(int x, int y, int w, int h, const wchar_t* layout = nullptr) {
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    OrielAppTest::SetUp();
    host = new SwndWindowHost(x, y, w, h);
    if (layout) host->CreateChildrenFromString(layout);
  }
  // Shows the host with the pointer out of its way and waits until it has
  // the keyboard focus.
  void ShowFocused() {
    moveMouse(10, 10);
    ShowWindow(host->Hwnd(), SW_SHOW);
    ASSERT_TRUE(waitViewable(host->Hwnd()));
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == host->Hwnd(); }));
    pumpFor(50);
  }
  // Shows the host without taking the focus and registers its tree's drop
  // target for its window, as drops from other programs need.
  void ShowForDrops() {
    ShowWindow(host->Hwnd(), SW_SHOWNA);
    ASSERT_TRUE(waitViewable(host->Hwnd()));
    ASSERT_EQ(RegisterDragDrop(host->Hwnd(), &host->GetDropTargetDispatcher()), S_OK);
    dropsRegistered_ = true;
  }
  void TearDown() override {
    if (host) {
      if (dropsRegistered_) RevokeDragDrop(host->Hwnd());
      host->SendSwndMessage(SWM_DESTROY);
      host->Release();
    }
    OrielAppTest::TearDown();
  }

  SwndWindowHost* host = nullptr;

 private:
  bool dropsRegistered_ = false;
};
