// The engine behind ITextServices: text in one default format (with runs of
// character formats over it in rich text), edited by the host's messages,
// laid out by Pango and drawn on the host's DC.
#pragma once

#include <atomic>
#include <string>

#include "FormatRuns.h"
#include "TextDropTarget.h"
#include "TextLayout.h"
#include "TextStore.h"
#include "UndoHistory.h"
#include "richedit/textserv.h"

namespace richedit {

class TextServices final : public ITextServices {
 public:
  explicit TextServices(ITextHost* host);
  ~TextServices();

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // ITextServices
  HRESULT TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) override;
  HRESULT TxDraw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcDraw, HDC hicTargetDev,
                 LPCRECTL lprcBounds, LPCRECTL lprcWBounds, LPRECT lprcUpdate, BOOL(CALLBACK* pfnContinue)(DWORD),
                 DWORD dwContinue, LONG lViewId) override;
  HRESULT TxGetHScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) override;
  HRESULT TxGetVScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) override;
  HRESULT OnTxSetCursor(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcDraw,
                        HDC hicTargetDev, LPCRECT lprcClient, INT x, INT y) override;
  HRESULT TxQueryHitPoint(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC, LPCRECT, INT, INT, DWORD*) override;
  HRESULT OnTxInPlaceActivate(LPCRECT prcClient) override;
  HRESULT OnTxInPlaceDeactivate() override;
  HRESULT OnTxUIActivate() override;
  HRESULT OnTxUIDeactivate() override;
  HRESULT TxGetText(BSTR*) override;
  HRESULT TxSetText(LPCWSTR) override;
  HRESULT TxGetCurTargetX(LONG*) override;
  HRESULT TxGetBaseLinePos(LONG*) override;
  HRESULT TxGetNaturalSize(DWORD, HDC, HDC, DVTARGETDEVICE*, DWORD, const SIZEL*, LONG*, LONG*) override;
  HRESULT TxGetDropTarget(IDropTarget**) override;
  HRESULT OnTxPropertyBitsChange(DWORD dwMask, DWORD dwBits) override;
  HRESULT TxGetCachedSize(DWORD*, DWORD*) override;

 private:
  friend class TextDropTarget;
  // A drop: whether the field takes one, and text put in at a screen point
  // (selected, one undo step); whether the text changed.
  bool canTakeDrop() const { return !has(TXTBIT_READONLY); }
  bool dropText(POINT screen, const std::wstring& text);

  // Who asked for an edit: the user is refused in a read-only field and
  // held to the number filter; the program is not.
  enum class Origin { Typing, User, Program };

  // Reading the host.
  void readProperties();
  void readCharFormat();
  void readView();
  void applyLayoutFormat();
  bool has(DWORD bit) const { return (bits_ & bit) != 0; }
  bool multiLine() const { return has(TXTBIT_MULTILINE); }
  bool numberOnly() const { return (scrollBars_ & 0x2000) != 0; }

  // Messages.
  bool handleMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result);
  LRESULT onSetText(const wchar_t* text);
  LRESULT onGetText(WPARAM size, wchar_t* buffer);
  LRESULT onSetSel(long start, long end);
  void onReplaceSel(const wchar_t* text, bool canUndo);
  LRESULT onStreamIn(WPARAM format, EDITSTREAM* stream);
  LRESULT onStreamOut(WPARAM format, EDITSTREAM* stream);
  LRESULT onSetCharFormat(WPARAM scope, const CHARFORMATW* format);
  LRESULT onGetCharFormat(WPARAM scope, CHARFORMATW* format);
  bool richText() const { return has(TXTBIT_RICHTEXT); }
  // A format over [start, end) of rich text as one undo step.
  void formatRange(long start, long end, const CHARFORMAT2W& format);
  // Runs changed without the text: lay out and draw again.
  void formatsChanged();
  // Puts back the runs of a format step and its selection.
  void applyFormatStep(const EditStep& step, bool undoing);
  void dropTypingFormat() { typingFormatSet_ = false; }
  LRESULT onSetParaFormat(const PARAFORMAT* format);
  bool onKeyDown(UINT key);
  bool onChar(wchar_t ch);
  void onButtonDown(int x, int y, bool shift);
  void onMouseMove(int x, int y);
  void onButtonUp();
  void onDoubleClick(int x, int y);
  void onAutoScrollTimer();
  void onScroll(bool vertical, WORD code, WORD thumb);
  void onFocus(bool focused);
  // The input method's composition: read from the host's input context at
  // each step and laid out inside the text at the caret until it is
  // committed (as characters typed) or cancelled.
  bool onComposition(UINT msg, LPARAM changed);
  void showComposition();
  void endComposition();
  // Where the caret stands: in the composition while there is one.
  CaretBox caretBox() const;

  // Editing. Each answers whether the text changed; a change raises
  // EN_CHANGE before the message returns.
  // `run`: the run of edits the step may join in the history.
  bool replace(long start, long end, std::wstring text, Origin origin, bool undoable,
               UndoHistory::Run run = UndoHistory::Run::None);
  // Changes the text and repaints what it touched; no history, no notice.
  // `runs`: the formats the new text takes (else that of the position
  // before it).
  void applyText(long start, long end, const std::wstring& text, const std::vector<FormatRun>* runs = nullptr);
  // After a change: caret, scrolling, scroll bars, then EN_CHANGE.
  void finishChange();
  bool typeCharacter(wchar_t ch);
  void moveVertically(UINT key, bool extend);
  // Where Left (-1) or Right (+1) puts the caret when it ends a selection.
  long selectionEdge(int direction) const;
  bool deleteRange(long start, long end, UndoHistory::Run run = UndoHistory::Run::None);
  bool cut();
  bool copy();
  bool paste();
  bool undo();
  bool redo();
  void refuse();
  void notifyChange();

  // Selection, caret and scrolling.
  long selStart() const { return anchor_ < caret_ ? anchor_ : caret_; }
  long selEnd() const { return anchor_ < caret_ ? caret_ : anchor_; }
  void select(long anchor, long caret, bool keepGoalX = false);
  void moveCaret(long pos, bool extend, bool keepGoalX = false);
  bool selectionShown() const;
  void updateCaret();
  void scrollToCaret();
  void scrollTo(long x, long y);
  void updateScrollBars();
  RECT viewRect() const;
  void invalidateAll();
  void invalidateParagraphs(size_t first, size_t last, bool toBottom);
  void invalidateSelection(long oldStart, long oldEnd);
  POINT textOrigin() const;

  std::atomic<ULONG> refs_{1};
  TextDropTarget dropTarget_{*this};
  ITextHost* host_;
  TextStore text_;
  // Character formats over ranges of the text (rich text).
  FormatRuns runs_;
  // The format set on an empty selection: text put in at that point takes
  // it; any other caret position drops it.
  bool typingFormatSet_ = false;
  long typingFormatAt_ = 0;
  RunFormat typingFormat_;
  TextLayout layout_;
  UndoHistory undo_;

  DWORD bits_ = 0;
  DWORD scrollBars_ = 0;
  DWORD maxLength_ = 32767;
  DWORD eventMask_ = 0;
  LRESULT langOptions_ = 0;
  wchar_t passwordChar_ = L'*';
  CHARFORMAT2W charFormat_{};
  WORD alignment_ = 1;
  PangoFontDescription* font_ = nullptr;

  RECT client_{};
  RECT insetPx_{};
  long scrollX_ = 0;
  long scrollY_ = 0;
  long anchor_ = 0;
  long caret_ = 0;
  int goalX_ = -1;
  bool focused_ = false;
  bool composing_ = false;
  std::wstring composition_;
  int compositionCaret_ = 0;  // characters into composition_
  bool caretMade_ = false;
  bool dragging_ = false;
  bool autoScrolling_ = false;
  POINT dragPoint_{};
  // The scroll bars last told to the host, so that unchanged ones are not re-sent.
  long sentVMax_ = -1, sentVPos_ = -1, sentHMax_ = -1, sentHPos_ = -1;
  int sentVShow_ = -1, sentHShow_ = -1;
};

}  // namespace richedit
