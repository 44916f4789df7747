// Shared by the tests of the program's own dialogs: the framework's
// application made ready as start-up makes it, with the program's controls,
// its bundle as the system resources and its global look (skins, styles,
// colours), and that look taken down again.
#pragma once

#include <gtest/gtest.h>

#include "controls/ControlFactories.h"
#include "controls/SOrielResourceLoader.h"
#include "core/SApplication.h"

inline ::testing::AssertionResult LoadProgramLook(ORIEL::SApplication& app, ORIEL::IResProvider* bundle,
                                                  ORIEL::SGlobalUiResources& global) {
  ORIEL::RegisterControlFactories(app, 1);
  ORIEL::RegisterControlFactories(app, 2);
  app.AttachProvider(bundle, L"UIDEF:XML_INIT");
  app.LoadSystemResources(bundle);
  if (!global.LoadGlobalUiResources(GetModuleHandleW(nullptr)))
    return ::testing::AssertionFailure() << "the program's global look did not load";
  return ::testing::AssertionSuccess();
}

// The global look's loaders go before the application does.
inline void DropProgramLook(ORIEL::SGlobalUiResources& global) {
  global.skin.reset();
  global.style.reset();
  global.color.reset();
}
