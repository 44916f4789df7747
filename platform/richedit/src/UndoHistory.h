// Undo and redo: each step remembers what a replace removed and inserted
// (or, for a format change, the runs over the range before and after it)
// and the selection before it. A run of typing (characters entered one
// after another, each just after the last) is one step, and so is a run of
// deleting in one direction (Backspace after Backspace, each just before
// the last; Delete after Delete at the same place). At most 100 steps are
// kept; the oldest go first.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "FormatRuns.h"

namespace richedit {

struct EditStep {
  long start = 0;
  std::wstring removed;
  std::wstring inserted;
  // The formats of the removed and of the inserted text.
  std::vector<FormatRun> removedRuns;
  std::vector<FormatRun> insertedRuns;
  long anchorBefore = 0;
  long caretBefore = 0;
  // A format change: the text stays; `removedRuns` were over the range
  // from `start` before it, `insertedRuns` after it.
  bool formatOnly = false;
};

class UndoHistory {
 public:
  static constexpr size_t kLimit = 100;

  // What an edit may join: the open run of the same kind.
  enum class Run { None, Typing, DeletingBackward, DeletingForward };
  // A new step; clears what could be redone. A step of a run may join the
  // open run of its kind instead of starting a step.
  void record(const EditStep& step, Run run = Run::None);
  // The formats the newest step's inserted text took after it was
  // recorded (a document's own runs), so that a redo brings them back.
  void setNewestInsertedRuns(std::vector<FormatRun> runs) {
    if (!undo_.empty()) undo_.back().insertedRuns = std::move(runs);
  }
  // Ends the open run (a caret move, a click, another edit).
  void closeRun() { open_ = Run::None; }
  void clear();

  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  // Moves the newest step to the redo side and answers it.
  EditStep takeUndo();
  // Moves the newest undone step back and answers it.
  EditStep takeRedo();
  size_t undoCount() const { return undo_.size(); }

 private:
  std::deque<EditStep> undo_;
  std::deque<EditStep> redo_;
  // Joins `step` to the newest one when it continues the open run.
  bool join(const EditStep& step, Run run);

  Run open_ = Run::None;
};

}  // namespace richedit
