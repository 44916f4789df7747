// A multi-column adapter of timer-task rows that it keeps itself (name,
// start text, length text, state and source kind) rather than reading the
// task manager, with a remove button per row that asks its owner first.
// No layout of the program uses its element names and nothing constructs
// it; it is kept as a ready adapter for a list of that shape.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "control/SAdapterBase.h"

namespace ORIEL {

class CAdpaterTimerTasks : public SMcAdapterBaseEx {
 public:
  struct Row {
    SStringW name;
    SStringW start;
    SStringW length;  // "hh:mm:ss"
    int state = 0;    // 0 not run, 1 running, 3 in conflict, else done
    int source = 0;   // 0 microphone, 1 system sound, 2 both
  };
  // Asked with a row's name and start text when its remove button is
  // pressed; true lets the row go.
  using RemoveAsk = std::function<bool(const SStringW& name, const SStringW& start)>;

  CAdpaterTimerTasks() = default;
  ~CAdpaterTimerTasks() override;

  void SetRemoveAsk(RemoveAsk ask) { ask_ = std::move(ask); }
  // Appends a row, its length given in seconds, and tells the observers.
  void AddRow(const SStringW& name, const SStringW& start, int lengthSeconds, int state, int source);
  const Row* RowAt(size_t index) const { return index < count_ ? &rows_[index] : nullptr; }
  // How many rows the array holds room for: it grows by 4 rows while it
  // holds fewer than 32, by an eighth of its size up to 8199 rows and by
  // 1024 rows beyond.
  size_t Capacity() const { return capacity_; }

  int GetCount() override { return static_cast<int>(count_); }
  void BindItemView(int position, SWindow* item, pugi::xml_node xmlTemplate) override;
  SStringW GetColumnName(int column) const override;
  bool OnRequestSelect(int, SList<int>&) override { return false; }

  // The remove button of row `index`: asks the owner, then erases the row
  // and tells the observers. False when the row stays.
  bool RemoveRowAt(size_t index);

 private:
  bool OnRemove(EventArgs* e);
  void Grow();

  std::unique_ptr<Row[]> rows_;
  size_t count_ = 0;
  size_t capacity_ = 0;
  RemoveAsk ask_;
};

}  // namespace ORIEL
