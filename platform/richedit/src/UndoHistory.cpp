/*
 * Keeps two stacks of edit steps, newest at the back, and moves steps between them on undo and
 * redo. A recorded step either extends the newest one, while a run of its kind is open, or is
 * pushed and opens its own run.
 */
#include "UndoHistory.h"

namespace richedit {

bool UndoHistory::join(const EditStep& step, Run run) {
  if (run == Run::None || run != open_ || undo_.empty()) return false;
  EditStep& last = undo_.back();
  switch (run) {
    case Run::Typing:
      // After "ab" typed at 5, the next character must start at 7 to join.
      if (!step.removed.empty() || step.start != last.start + static_cast<long>(last.inserted.size())) return false;
      last.inserted += step.inserted;
      last.insertedRuns.insert(last.insertedRuns.end(), step.insertedRuns.begin(), step.insertedRuns.end());
      return true;
    case Run::DeletingBackward:
      // What this key took stood just before what the run took.
      if (!step.inserted.empty() || !last.inserted.empty() ||
          step.start + static_cast<long>(step.removed.size()) != last.start)
        return false;
      // Backspacing moves left, so the joined step starts earlier and the new text goes in front.
      // The selection saved by the run's first step stays.
      last.start = step.start;
      last.removed.insert(0, step.removed);
      last.removedRuns.insert(last.removedRuns.begin(), step.removedRuns.begin(), step.removedRuns.end());
      return true;
    case Run::DeletingForward:
      // What this key took followed what the run took.
      if (!step.inserted.empty() || !last.inserted.empty() || step.start != last.start) return false;
      last.removed += step.removed;
      last.removedRuns.insert(last.removedRuns.end(), step.removedRuns.begin(), step.removedRuns.end());
      return true;
    case Run::None: break;
  }
  return false;
}

void UndoHistory::record(const EditStep& step, Run run) {
  // Done before joining, so a joined keystroke also drops what could be redone.
  redo_.clear();
  if (join(step, run)) return;
  undo_.push_back(step);
  if (undo_.size() > kLimit) undo_.pop_front();
  open_ = run;
}

void UndoHistory::clear() {
  undo_.clear();
  redo_.clear();
  open_ = Run::None;
}

EditStep UndoHistory::takeUndo() {
  // Callers check canUndo first, as back() on an empty deque is undefined.
  EditStep step = undo_.back();
  undo_.pop_back();
  redo_.push_back(step);
  // With the run closed, later typing cannot merge into an older step.
  open_ = Run::None;
  return step;
}

EditStep UndoHistory::takeRedo() {
  EditStep step = redo_.back();
  redo_.pop_back();
  undo_.push_back(step);
  open_ = Run::None;
  return step;
}

}  // namespace richedit
