// A text host for tests and benches: answers the text engine from plain
// fields and records what the engine asks of it (notices, repaints, caret,
// capture, timers, scroll bars).
#pragma once

#include <cwchar>
#include <functional>
#include <set>
#include <vector>

#include "richedit/textserv.h"
#include "win32/user32.h"
#include "win32/windowing.h"

namespace test_support {

// Stands in for the window side of a windowless text control, without a real window behind it. The
// engine calls in through the virtual methods: the getters copy or point at the answer fields,
// which a test may set beforehand, while the action methods append to or overwrite the record
// fields, which the test reads afterwards. Changing an answer field tells the engine nothing by
// itself. The records are never cleared here, so a test that wants only the later calls has to
// empty them first.
class RecordingTextHost : public ITextHost {
 public:
  RecordingTextHost() {
    // The size tells the engine which version of the structure it has, which matters because
    // TxGetCharFormat hands it out through a pointer to the older, shorter type.
    charFormat.cbSize = sizeof charFormat;
    // With dwEffects left at zero, the bold, italic and underline bits state that these are off,
    // and the colour bit that crTextColor applies instead of the automatic colour.
    charFormat.dwMask = CFM_SIZE | CFM_FACE | CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
    // In twips, 1440 to the inch: 180 / 1440 * 96 = 12.
    charFormat.yHeight = 180;  // 12 px at 96 dpi
    charFormat.crTextColor = RGB(0, 0, 0);
    std::wcscpy(charFormat.szFaceName, L"微软雅黑");
    paraFormat.cbSize = sizeof paraFormat;
    paraFormat.dwMask = PFM_ALIGNMENT;
    paraFormat.wAlignment = PFA_LEFT;
  }

  // Answers.
  RECT client{0, 0, 300, 100};
  RECT insetHiMetric{0, 0, 0, 0};
  CHARFORMAT2W charFormat{};
  PARAFORMAT2 paraFormat{};
  DWORD bits = TXTBIT_HIDESELECTION;
  DWORD maxLength = 32767;
  // Makes TxGetMaxLength fail and leave its output unwritten, whatever maxLength holds.
  bool maxLengthFails = false;
  DWORD scrollBars = 0;
  WCHAR passwordChar = L'*';
  // May stay empty; otherwise it runs inside the engine's own call to TxNotify.
  std::function<void(DWORD)> onNotify;

  // Records.
  std::vector<DWORD> notices;
  std::vector<RECT> invalidated;  // a null rectangle is recorded as the client rectangle
  // Starts at -1, -1 so that a caret placed at 0, 0 can be told from one never placed.
  POINT caretPos{-1, -1};
  int caretHeight = 0;
  bool caretShown = false;
  bool capture = false;
  std::set<UINT> timers;
  int focusRequests = 0;
  struct ScrollCall {
    int bar;
    int what;  // 0 show, 1 range, 2 pos
    int value;
  };
  // One list for all three kinds of call, so their order relative to each other is kept.
  std::vector<ScrollCall> scrollCalls;

  // IUnknown: the test owns the host on its stack.
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_ITextHost) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The constant count means that no Release ever destroys the host, so it has to outlive the
  // engine that uses it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  HDC TxGetDC() override { return nullptr; }
  INT TxReleaseDC(HDC) override { return 1; }
  BOOL TxShowScrollBar(INT bar, BOOL show) override {
    scrollCalls.push_back({bar, 0, show});
    return TRUE;
  }
  BOOL TxEnableScrollBar(INT, INT) override { return TRUE; }
  // Only the maximum is recorded; the minimum is dropped.
  BOOL TxSetScrollRange(INT bar, LONG, INT max, BOOL) override {
    scrollCalls.push_back({bar, 1, max});
    return TRUE;
  }
  BOOL TxSetScrollPos(INT bar, INT pos, BOOL) override {
    scrollCalls.push_back({bar, 2, pos});
    return TRUE;
  }
  // The client rectangle is copied at the time of the call, so resizing `client` later leaves
  // earlier entries as they were.
  void TxInvalidateRect(LPCRECT prc, BOOL) override { invalidated.push_back(prc ? *prc : client); }
  void TxViewChange(BOOL) override {}
  BOOL TxCreateCaret(HBITMAP, INT, INT height) override {
    caretHeight = height;
    return TRUE;
  }
  BOOL TxShowCaret(BOOL show) override {
    caretShown = show;
    return TRUE;
  }
  BOOL TxSetCaretPos(INT x, INT y) override {
    caretPos = POINT{x, y};
    return TRUE;
  }
  // Keeps the id alone: setting the same timer twice leaves one entry, and nothing here ever fires
  // it.
  BOOL TxSetTimer(UINT id, UINT) override {
    timers.insert(id);
    return TRUE;
  }
  void TxKillTimer(UINT id) override { timers.erase(id); }
  void TxScrollWindowEx(INT, INT, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) override {}
  void TxSetCapture(BOOL on) override { capture = on; }
  void TxSetFocus() override { ++focusRequests; }
  void TxSetCursor(HCURSOR, BOOL) override {}
  // The point is left as it came, so screen and client coordinates coincide.
  BOOL TxScreenToClient(LPPOINT) override { return TRUE; }
  BOOL TxClientToScreen(LPPOINT) override { return TRUE; }
  HRESULT TxActivate(LONG* old) override {
    if (old) *old = 0;
    return S_OK;
  }
  HRESULT TxDeactivate(LONG) override { return S_OK; }
  HRESULT TxGetClientRect(LPRECT prc) override {
    *prc = client;
    return S_OK;
  }
  HRESULT TxGetViewInset(LPRECT prc) override {
    *prc = insetHiMetric;
    return S_OK;
  }
  // Points into the host rather than at a copy, so later edits to charFormat show through the same
  // pointer.
  HRESULT TxGetCharFormat(const CHARFORMATW** out) override {
    *out = reinterpret_cast<const CHARFORMATW*>(&charFormat);
    return S_OK;
  }
  HRESULT TxGetParaFormat(const PARAFORMAT** out) override {
    *out = reinterpret_cast<const PARAFORMAT*>(&paraFormat);
    return S_OK;
  }
  COLORREF TxGetSysColor(int index) override { return GetSysColor(index); }
  HRESULT TxGetBackStyle(TXTBACKSTYLE* style) override {
    *style = TXTBACK_TRANSPARENT;
    return S_OK;
  }
  HRESULT TxGetMaxLength(DWORD* length) override {
    if (maxLengthFails) return E_NOTIMPL;
    *length = maxLength;
    return S_OK;
  }
  HRESULT TxGetScrollBars(DWORD* bars) override {
    *bars = scrollBars;
    return S_OK;
  }
  HRESULT TxGetPasswordChar(WCHAR* ch) override {
    *ch = passwordChar;
    return S_OK;
  }
  HRESULT TxGetAcceleratorPos(LONG* cp) override {
    *cp = -1;
    return S_OK;
  }
  HRESULT TxGetExtent(LPSIZEL) override { return E_NOTIMPL; }
  HRESULT OnTxCharFormatChange(const CHARFORMATW*) override { return S_OK; }
  HRESULT OnTxParaFormatChange(const PARAFORMAT*) override { return S_OK; }
  // Reports only the bits asked about: with the default `bits`, a mask lacking
  // TXTBIT_HIDESELECTION yields 0.
  HRESULT TxGetPropertyBits(DWORD mask, DWORD* out) override {
    *out = bits & mask;
    return S_OK;
  }
  HRESULT TxNotify(DWORD code, void*) override {
    // Recorded before the callback runs, so onNotify already finds its own code last in `notices`.
    notices.push_back(code);
    if (onNotify) onNotify(code);
    return S_OK;
  }
  HIMC TxImmGetContext() override { return nullptr; }
  void TxImmReleaseContext(HIMC) override {}
  HRESULT TxGetSelectionBarWidth(LONG* width) override {
    *width = 0;
    return S_OK;
  }
};

}  // namespace test_support
