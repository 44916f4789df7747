#include "windows/PaintWaiting.h"

#include "win32/windows.h"

void PaintWaitingWindows() {
  // Each paint validates its window; the bound keeps a window that asks
  // again while painting from holding this handler.
  constexpr int kMostPaints = 16;
  MSG msg;
  for (int i = 0; i < kMostPaints && PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i)
    DispatchMessageW(&msg);
}
