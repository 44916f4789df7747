// Undo and redo: each step remembers what a replace removed and inserted
// (or, for a format change, the runs over the range before and after it)
// and the selection before it. A run of typing (characters entered one
// after another, each just after the last) is one step. At most 100 steps
// are kept; the oldest go first.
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

  // A new step; clears what could be redone. `typing` may join the open
  // typing run instead of starting a step.
  void record(const EditStep& step, bool typing);
  // The formats the newest step's inserted text took after it was
  // recorded (a document's own runs), so that a redo brings them back.
  void setNewestInsertedRuns(std::vector<FormatRun> runs) {
    if (!undo_.empty()) undo_.back().insertedRuns = std::move(runs);
  }
  // Ends the open typing run (a caret move, a click, another edit).
  void closeRun() { runOpen_ = false; }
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
  bool runOpen_ = false;
};

}  // namespace richedit
