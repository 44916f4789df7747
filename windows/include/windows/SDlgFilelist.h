#pragma once
// The modeless window that lists the finished recordings. Made once,
// hidden, with the main view; closing only hides it. It holds no data: its
// list view shows the file-list adapter, and its page switch shows the
// "empty" page while there is no recording.

#include "control/SListView.h"
#include "control/STabCtrl.h"
#include "controls/SDlgBase.h"

class CAdpaterFilelist;

class SDlgFilelist : public ORIEL::SDlgBaseWnd {
 public:
  // The adapter the list shows; the program's own when none is given.
  explicit SDlgFilelist(CAdpaterFilelist* adapter = nullptr);
  ~SDlgFilelist() override;

  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result, DWORD mapId) override;
  BOOL OnHostEvent(ORIEL::EventArgs* e) override;

  // Centres on the top modal dialog or the main window, restores, raises
  // (topmost and back, so it is not left above others), activates, and
  // shows the page by the count.
  void ShowAndActivate();
  // The same in turns of the message loop, begun once the caller's
  // message is done: a recording's end does not hold the loop for it.
  void ShowAndActivateSoon();
  // Page 1 (the list) when there is a recording or the recordings are
  // still being read, else page 0.
  void RefreshPage();
  // After row `removed` left the list: a row stays chosen (the one that
  // took its place, else the new last), so the rows' keys go on working.
  void KeepRowChosen(int removed);
  // A new recording went on top of the list: it is the row chosen, as the
  // newest is when the list opens. Shown with no row chosen (empty, or
  // shown before the row came, as after a stop), the list takes the keys.
  void NewRowOnTop();

  ORIEL::SListView* GetListView() const { return list_; }
  ORIEL::STabCtrl* GetPages() const { return pages_; }

  // A play the desktop could not carry out; wParam the launcher's exit
  // status (see Win32OpenDocumentW).
  static constexpr UINT kPlayFailed = WM_APP + 2;

 private:
  // Posted to itself by ShowAndActivateSoon; wParam the step.
  static constexpr UINT kShowStep = WM_APP + 1;
  enum : WPARAM { kPlaceStep = 0, kRaiseStep = 1 };

  void OnInitDialog();
  void OnDestroy();
  void FocusList();
  void Place();
  void Raise();

  CAdpaterFilelist* adapter_;
  ORIEL::SListView* list_ = nullptr;
  ORIEL::STabCtrl* pages_ = nullptr;
};
