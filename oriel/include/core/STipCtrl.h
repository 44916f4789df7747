// The framework's own tool tip: a small topmost popup painted with GDI that
// shows 500 ms after the mouse rests inside a tip's rectangle, 24 pixels
// below the pointer (above it when the work area ends first, as at a task
// bar at the bottom of the screen; a tray icon's tip right above or below
// its tray), and hides after 5 seconds or at the next click. A dismissed
// tip stays dismissed until the host names another one. The object deletes
// itself after its window's last message.
#pragma once

#include "core/CSimpleWnd.h"
#include "core/IToolTip.h"
#include "strings/SString.h"
#include "gdi/gdi.h"

namespace ORIEL {

class STipCtrl : public IToolTip, public CSimpleWnd {
 public:
  static constexpr UINT kShowDelayMs = 500;
  static constexpr UINT kDisplayMs = 5000;
  static constexpr int kOffsetBelow = 24;
  static constexpr int kWrapWidth = 500;

  STipCtrl();
  ~STipCtrl() override;
  // The popup "oriel tooltip" and its font; false when the window cannot
  // be made.
  BOOL CreateTipWindow();

  BOOL PreFilter(MSG* msg) override;
  void UpdateTip(const TipId& id, const RECT& rect, LPCWSTR text, int scale) override;
  void ClearTip() override;
  void FeedMouse(MSG* msg) override;
  // A tip for a pointer outside the framework's windows (a tray icon):
  // `text` after the show delay, placed for `pointer` clear of `panel`, the
  // window the pointer is over (the tray), both in screen coordinates; an
  // empty `panel` places it for the pointer alone. HideTip takes it away.
  void ShowTipAt(LPCWSTR text, POINT pointer, int scale, const RECT& panel);
  void HideTip() { ClearTip(); }
  // Where a tip of `size` goes for the pointer at `pointer` on a work area
  // `work`: below the pointer when it fits there, else above it, and
  // inside the work area's sides.
  static RECT PlaceTip(POINT pointer, SIZE size, const RECT& work);
  // Where a tip of `size` goes for a pointer over `panel` on `screen` (a
  // monitor's whole area): right above the panel when the panel lies in the
  // screen's lower half, else right below it, so that it covers none of it;
  // its left edge at the pointer, inside the screen's sides.
  static RECT PlaceTipBeside(const RECT& panel, POINT pointer, SIZE size, const RECT& screen);

  HFONT GetFont() const { return font_; }
  const SStringW& GetText() const { return text_; }

  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result, DWORD mapId) override;

 protected:
  void ReleaseThunk(HWND oldHwnd) override;

 private:
  enum : UINT_PTR { kTimerDelay = 1, kTimerDisplay = 2 };
  void MakeFont(int scale);
  void Hide();
  void PlaceAndShow();
  // Starts the show delay at `pt` (client coordinates of `from`) unless
  // the tip shows already or has no text.
  void StartDelay(HWND from, POINT pt);
  void OnPaint(HWND hwnd);

  UINT delay_ = kShowDelayMs;
  UINT displayTime_ = kDisplayMs;
  SStringW text_;
  int fontScale_ = 0;
  RECT tipRect_{};
  POINT anchor_{};  // the pointer the tip is placed for, screen coordinates
  RECT panel_{};    // what the tip must not cover (ShowTipAt), screen coordinates
  HFONT font_ = nullptr;
  TipId id_{};
  // The last move the loop saw, for a tip named after it went by.
  HWND lastMoveHwnd_ = nullptr;
  POINT lastMovePoint_{};
  // The tip a click dismissed and where it was.
  bool dismissed_ = false;
  TipId dismissedId_{};
  RECT dismissedRect_{};
};

}  // namespace ORIEL
