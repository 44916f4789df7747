// Changing the text: typing, deleting, the clipboard, undo and redo, with
// the rules on who may change what and the change notice.
#include <algorithm>
#include <cstring>

#include "KeyState.h"
#include "TextServices.h"
#include "win32/user32.h"

namespace richedit {
namespace {

// What a number field takes: digits and the signs of a decimal number.
bool numberCharacter(wchar_t ch) { return (ch >= L'0' && ch <= L'9') || ch == L'-' || ch == L'.' || ch == L','; }

// Puts CR LF where the field stores one kBreak, the form other programs expect of clipboard text.
// Two letters with a break between them are three characters here and four on the clipboard, so
// the reserve is only a first estimate.
std::wstring withCrLf(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t ch : text) {
    if (ch == kBreak) out += L"\r\n";
    else out.push_back(ch);
  }
  return out;
}

}  // namespace

// The shared core of replace, undo and redo: changes the text, then the format runs, then the
// layout, and repaints what moved. Offsets must already lie within the text. Caret, undo history
// and the change notice are left to the caller.
void TextServices::applyText(long start, long end, const std::wstring& text, const std::vector<FormatRun>* runs) {
  const size_t first = text_.paragraphAt(start);
  const int heightBefore = layout_.paragraphHeight(first);
  // A composition under way stands aside while the text changes, then
  // stands where the caret goes.
  const bool composed = layout_.composing();
  if (composed) layout_.clearComposition(text_);
  const TextStore::Change change = text_.replace(start, end, text);
  runs_.replaced(start, end - start, static_cast<long>(text.size()));
  // Restoring comes after replaced(), when the run offsets already cover the new text. Without
  // runs, the inserted text keeps the format replaced() gave it.
  if (runs && !runs->empty()) runs_.restore(start, *runs);
  layout_.applyChange(text_, change);
  if (composed) layout_.setComposition(text_, start + static_cast<long>(text.size()), composition_);
  const bool shapeChanged =
      change.removedBreaks || change.insertedBreaks || layout_.paragraphHeight(change.firstParagraph) != heightBefore;
  // Lines below move only when this paragraph's height or the count of
  // paragraphs changed; otherwise the paragraph itself is all that changed.
  invalidateParagraphs(change.firstParagraph, change.firstParagraph + change.insertedBreaks, shapeChanged);
}

// Call this once text, anchor and caret have their final values. The notice goes last, so a host
// that reads the field while handling it finds the edit complete.
void TextServices::finishChange() {
  scrollToCaret();
  updateScrollBars();
  updateCaret();
  notifyChange();
}

// Neither the read-only state nor the length limit is checked here; typeCharacter, deleteRange and
// paste do that first. The end is clamped against the clamped start, so in a text of 10 characters
// the range 12 to 5 becomes the empty range at 10.
bool TextServices::replace(long start, long end, std::wstring text, Origin origin, bool undoable,
                           UndoHistory::Run run) {
  start = std::clamp(start, 0L, text_.length());
  end = std::clamp(end, start, text_.length());
  // An edit by the program that cannot be undone counts as setting the whole text. It goes through
  // even when it puts nothing in place of nothing, so the history is still cleared and the host
  // still notified.
  const bool wholeText = origin == Origin::Program && !undoable;
  if (start == end && text.empty() && !wholeText) return false;
  // Taken before the change, while the old text, its runs and the selection can still be read.
  EditStep step{start, text_.slice(start, end), text, runs_.slice(start, end), {}, anchor_, caret_};
  // Text put in at the point a format was set for takes that format.
  std::vector<FormatRun> typed;
  if (typingFormatSet_ && start == end && start == typingFormatAt_ && !text.empty())
    typed.push_back(FormatRun{static_cast<long>(text.size()), typingFormat_});
  dropTypingFormat();
  applyText(start, end, text, typed.empty() ? nullptr : &typed);
  // The inserted runs are known only after the change, since text without a typing format gets its
  // format from its surroundings in runs_. Redo puts these back.
  step.insertedRuns = runs_.slice(start, start + static_cast<long>(text.size()));
  // Typing overrides the run the caller passed. An edit that is not recorded clears the history,
  // because the offsets in older steps would no longer fit the text.
  if (undoable) undo_.record(step, origin == Origin::Typing ? UndoHistory::Run::Typing : run);
  else undo_.clear();
  // Text the program sets whole starts with the caret at its beginning.
  anchor_ = caret_ = wholeText ? 0 : start + static_cast<long>(text.size());
  goalX_ = -1;
  finishChange();
  return true;
}

void TextServices::formatsChanged() {
  layout_.relayoutAll(text_);
  invalidateAll();
  updateScrollBars();
  updateCaret();
}

// Records a step with no text, only the runs before and after, marked formatOnly so that undo and
// redo leave the characters alone. It sends no change notice.
void TextServices::formatRange(long start, long end, const CHARFORMAT2W& format) {
  if (start >= end) return;
  EditStep step{start, {}, {}, runs_.slice(start, end), {}, anchor_, caret_};
  step.formatOnly = true;
  runs_.apply(start, end, format);
  step.insertedRuns = runs_.slice(start, end);
  if (step.insertedRuns == step.removedRuns) return;  // nothing it names differs
  undo_.record(step);
  formatsChanged();
}

// Undo and redo both return to the selection held when the format was applied, since formatting
// moves neither end of it.
void TextServices::applyFormatStep(const EditStep& step, bool undoing) {
  runs_.restore(step.start, undoing ? step.removedRuns : step.insertedRuns);
  dropTypingFormat();
  anchor_ = std::clamp(step.anchorBefore, 0L, text_.length());
  caret_ = std::clamp(step.caretBefore, 0L, text_.length());
  goalX_ = -1;
  formatsChanged();
  scrollToCaret();
  updateScrollBars();
  updateCaret();
}

bool TextServices::typeCharacter(wchar_t ch) {
  if (has(TXTBIT_READONLY)) {
    refuse();
    return false;
  }
  if (numberOnly() && !numberCharacter(ch)) {
    refuse();
    return false;
  }
  if (ch == L'\r' || ch == L'\n') ch = kBreak;
  // The length once the character has replaced the selection: 10 characters with 3 selected give
  // 10 - 3 + 1 = 8. Typing over a selection therefore works even in a full field.
  const long after = text_.length() - (selEnd() - selStart()) + 1;
  if (after > static_cast<long>(maxLength_)) {
    refuse();
    return false;
  }
  return replace(selStart(), selEnd(), std::wstring(1, ch), Origin::Typing, true);
}

bool TextServices::deleteRange(long start, long end, UndoHistory::Run run) {
  if (has(TXTBIT_READONLY)) {
    refuse();
    return false;
  }
  return replace(start, end, std::wstring(), Origin::User, true, run);
}

bool TextServices::copy() {
  if (has(TXTBIT_USEPASSWORD)) {
    refuse();
    return false;
  }
  if (selStart() == selEnd()) return false;
  const std::wstring text = withCrLf(text_.slice(selStart(), selEnd()));
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  if (!memory) return false;
  std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(memory);
  if (!OpenClipboard(nullptr)) {
    GlobalFree(memory);
    return false;
  }
  EmptyClipboard();
  const bool placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  CloseClipboard();
  // Once SetClipboardData succeeds the system owns the memory; it is freed here only when the call
  // failed.
  if (!placed) GlobalFree(memory);
  return placed;
}

bool TextServices::cut() {
  if (has(TXTBIT_READONLY) || has(TXTBIT_USEPASSWORD)) {
    refuse();
    return false;
  }
  // Nothing is deleted unless the copy reached the clipboard, so a clipboard held by another
  // program costs the user no text.
  if (selStart() == selEnd() || !copy()) return false;
  return replace(selStart(), selEnd(), std::wstring(), Origin::User, true);
}

bool TextServices::paste() {
  if (has(TXTBIT_READONLY)) {
    refuse();
    return false;
  }
  std::wstring text;
  if (!OpenClipboard(nullptr)) return false;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    const auto* chars = static_cast<const wchar_t*>(GlobalLock(data));
    // The block's size bounds the search for the terminator, so data without one is not read past
    // its end. The characters are copied out before the clipboard closes, as the handle stays the
    // clipboard's.
    if (chars) text.assign(chars, wcsnlen(chars, GlobalSize(data) / sizeof(wchar_t)));
    GlobalUnlock(data);
  }
  CloseClipboard();
  text = normaliseBreaks(text);
  if (!multiLine()) text = firstLineOf(text);
  if (text.empty()) return false;
  // One character a number field would refuse refuses the whole paste.
  if (numberOnly() && !std::all_of(text.begin(), text.end(), numberCharacter)) {
    refuse();
    return false;
  }
  // The selection makes room too: with a limit of 10, a length of 8 and 3 selected, 10 - (8 - 3)
  // leaves 5. A longer paste is cut to that, where typing would be refused.
  const long room = static_cast<long>(maxLength_) - (text_.length() - (selEnd() - selStart()));
  if (room <= 0) {
    refuse();
    return false;
  }
  if (static_cast<long>(text.size()) > room) text.resize(static_cast<size_t>(room));
  return replace(selStart(), selEnd(), std::move(text), Origin::User, true);
}

bool TextServices::undo() {
  if (has(TXTBIT_READONLY)) {
    refuse();
    return false;
  }
  if (!undo_.canUndo()) return false;
  const EditStep step = undo_.takeUndo();
  if (step.formatOnly) {
    applyFormatStep(step, true);
    return true;
  }
  dropTypingFormat();
  // Swaps the inserted text back for the removed one. If "abc" at 5 was replaced by "x", the range
  // 5 to 6 becomes "abc" again, with its old runs.
  applyText(step.start, step.start + static_cast<long>(step.inserted.size()), step.removed, &step.removedRuns);
  anchor_ = std::clamp(step.anchorBefore, 0L, text_.length());
  caret_ = std::clamp(step.caretBefore, 0L, text_.length());
  // applyText repaints only around the change, while the selection coming back may need its
  // highlight drawn.
  if (anchor_ != caret_) invalidateParagraphs(text_.paragraphAt(selStart()), text_.paragraphAt(selEnd()), false);
  goalX_ = -1;
  finishChange();
  return true;
}

bool TextServices::redo() {
  if (has(TXTBIT_READONLY)) {
    refuse();
    return false;
  }
  if (!undo_.canRedo()) return false;
  const EditStep step = undo_.takeRedo();
  if (step.formatOnly) {
    applyFormatStep(step, false);
    return true;
  }
  dropTypingFormat();
  applyText(step.start, step.start + static_cast<long>(step.removed.size()), step.inserted, &step.insertedRuns);
  // Redo leaves the caret after the inserted text with nothing selected, just as the first edit
  // did.
  anchor_ = caret_ = step.start + static_cast<long>(step.inserted.size());
  goalX_ = -1;
  finishChange();
  return true;
}

void TextServices::refuse() {
  if (has(TXTBIT_ALLOWBEEP)) MessageBeep(MB_OK);
}

void TextServices::notifyChange() {
  if (eventMask_ & ENM_CHANGE) host_->TxNotify(EN_CHANGE, nullptr);
}

// --- Keys

bool TextServices::onKeyDown(UINT key) {
  // The result tells whether the key was taken, not whether anything changed: Backspace at the
  // start of the text still answers true.
  const bool ctrl = keyIsDown(VK_CONTROL);
  const bool shift = keyIsDown(VK_SHIFT);
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT: {
      // Left and Right move on the screen, as in right-to-left text the
      // user sees it; word steps keep to the order of the text.
      const int direction = key == VK_LEFT ? -1 : 1;
      if (ctrl) moveCaret(layout_.step(text_, caret_, direction, true), shift);
      else if (!shift && selStart() != selEnd()) moveCaret(selectionEdge(direction), false);
      else moveCaret(layout_.moveVisually(text_, caret_, direction), shift);
      break;
    }
    case VK_HOME: moveCaret(ctrl ? 0 : layout_.visualLine(text_, caret_).first, shift); break;
    case VK_END: moveCaret(ctrl ? text_.length() : layout_.visualLine(text_, caret_).second, shift); break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
      if (!multiLine()) return false;
      moveVertically(key, shift);
      break;
    case VK_RETURN:
      // A multi-line text keeps its Return (the break comes with the
      // character message), so a dialog does not take it as its default
      // button; a single line leaves it to the host.
      return multiLine();
    case VK_BACK:
      if (selStart() != selEnd()) deleteRange(selStart(), selEnd());
      else if (caret_ > 0)
        deleteRange(layout_.step(text_, caret_, -1, ctrl), caret_, UndoHistory::Run::DeletingBackward);
      return true;
    case VK_DELETE:
      if (selStart() != selEnd()) deleteRange(selStart(), selEnd());
      else if (caret_ < text_.length())
        deleteRange(caret_, layout_.step(text_, caret_, 1, ctrl), UndoHistory::Run::DeletingForward);
      return true;
    case 'A':
      if (!ctrl) return false;
      select(0, text_.length());
      break;
    case 'C':
      if (!ctrl) return false;
      copy();
      return true;
    case 'X':
      if (!ctrl) return false;
      cut();
      return true;
    case 'V':
      if (!ctrl) return false;
      paste();
      return true;
    case 'Z':
      if (!ctrl) return false;
      undo();
      return true;
    case 'Y':
      if (!ctrl) return false;
      redo();
      return true;
    default: return false;
  }
  updateScrollBars();
  return true;
}

long TextServices::selectionEdge(int direction) const {
  // The end that stands further that way on the screen when both ends are
  // on one line; across lines, the one earlier or later in the text.
  const CaretBox a = layout_.caretAt(text_, selStart()), b = layout_.caretAt(text_, selEnd());
  if (a.y != b.y || a.x == b.x) return direction < 0 ? selStart() : selEnd();
  // In right-to-left text the start may stand at x 40 and the end at x 10; Left then picks the
  // end, the one further left.
  return (a.x < b.x) == (direction < 0) ? selStart() : selEnd();
}

void TextServices::moveVertically(UINT key, bool extend) {
  const CaretBox box = layout_.caretAt(text_, caret_);
  // goalX_ remembers the column where a vertical move began, so crossing a short line does not
  // lose it. A negative value means none is set, and edits reset it to that.
  if (goalX_ < 0) goalX_ = box.x;
  const RECT view = viewRect();
  // At least one line, so paging still moves in a field lower than a line.
  const long page = std::max<long>(layout_.lineHeight(), view.bottom - view.top);
  long y = 0;
  switch (key) {
    case VK_UP:
      if (box.y <= 0) return;  // already on the first line
      // One pixel above the caret's box falls in the line before: for a box at 40 with height 16,
      // Up aims at 39 and Down at 56.
      y = box.y - 1;
      break;
    case VK_DOWN:
      if (box.y + box.height >= layout_.totalHeight()) return;  // already on the last line
      y = box.y + box.height;
      break;
    case VK_PRIOR:
      y = box.y - page;
      // The view is scrolled by the same page as the target, which was computed from the caret's
      // box before scrolling.
      scrollTo(scrollX_, scrollY_ - page);
      break;
    default:
      y = box.y + page;
      scrollTo(scrollX_, scrollY_ + page);
      break;
  }
  moveCaret(layout_.hit(text_, goalX_, static_cast<int>(y)), extend, true);
}

bool TextServices::onChar(wchar_t ch) {
  const bool isBreak = ch == L'\r' || ch == L'\n';
  if (isBreak && !multiLine()) return false;
  // Tab is the one other control character let through. The character message that follows
  // Backspace or a Ctrl shortcut must not put its code into the text.
  if (!isBreak && ch != L'\t' && (ch < 0x20 || ch == 0x7F)) return false;
  typeCharacter(ch);
  // A character that typeCharacter refused still counts as handled.
  return true;
}

}  // namespace richedit
