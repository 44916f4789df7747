// The fixture for tests of controls in a window tree without a screen: the
// framework's application with its system resources, and a headless
// SwndTestHost of the given size that the test's controls are made in from
// XML.
#pragma once

#include "support/oriel/OrielAppTest.h"
#include "support/oriel/SwndTestHost.h"

class SwndHostTest : public OrielAppTest {
 protected:
  SwndHostTest(int width, int height) : width_(width), height_(height) {}
  void SetUp() override {
    OrielAppTest::SetUp();
    // Controls draw their parts with the system skin.
    ASSERT_EQ(app->LoadSystemResources(BundleProvider()) & kSysResSkinMissing, 0);
    host = new SwndTestHost(width_, height_);
  }
  void TearDown() override {
    if (host) {
      host->SendSwndMessage(SWM_DESTROY);
      host->Release();
    }
    OrielAppTest::TearDown();
  }
  // The first control `xml` makes, laid out in the host.
  SWindow* Make(const wchar_t* xml) {
    SWindow* w = host->CreateChildrenFromString(SStringW(xml));
    host->ApplyLayout();
    return w;
  }

  SwndTestHost* host = nullptr;

 private:
  int width_, height_;
};
