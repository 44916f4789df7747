/*
 * Keeps a fixed-length history of level entries in a ring. The ring always counts as full: m_write
 * is both the next slot to overwrite and the oldest entry, and slots not yet written hold blank
 * levels. Changing the size or channel count copies the entries out oldest first, resets the
 * storage and writes them back, so the copy must come before Reset.
 */
#include "audio/LevelRing.h"

#include <algorithm>

void CLevelRing::Reset(int n) {
  m_entries.reset();
  m_write = 0;
  m_capacity = std::max(n, 0);
  if (m_capacity > 0) m_entries = std::make_unique<LevelEntry[]>(m_capacity);
}

std::unique_ptr<LevelEntry[]> CLevelRing::Linearize() const {
  if (m_capacity == 0) return nullptr;
  auto out = std::make_unique<LevelEntry[]>(m_capacity);
  // With capacity 5 and m_write 2, slots 2, 3, 4 come out first, then 0, 1.
  std::copy(m_entries.get() + m_write, m_entries.get() + m_capacity, out.get());
  std::copy(m_entries.get(), m_entries.get() + m_write, out.get() + (m_capacity - m_write));
  return out;
}

void CLevelRing::Write(const LevelEntry* entries, int count) {
  if (m_capacity == 0 || count <= 0) return;
  // Only the newest `capacity` of a longer run can survive.
  if (count > m_capacity) {
    entries += count - m_capacity;
    // Moves on as if the skipped entries had been written: capacity 4, m_write 1 and count 6 end
    // at 3 either way.
    m_write = (m_write + (count - m_capacity)) % m_capacity;
    count = m_capacity;
  }
  for (int i = 0; i < count; ++i) m_entries[(m_write + i) % m_capacity] = entries[i];
  m_write = (m_write + count) % m_capacity;
}

void CLevelRing::Resize(int n) {
  const int old = m_capacity;
  std::unique_ptr<LevelEntry[]> content = Linearize();
  Reset(n);
  // Growing leaves m_write just past the old entries, so the blank slots count as oldest;
  // shrinking keeps the newest n.
  if (content) Write(content.get(), old);
}

void CLevelRing::Relayout(int oldChannels, int newChannels, int columns) {
  if (oldChannels == newChannels || oldChannels <= 0) {
    Resize(columns * std::max(newChannels, 0));
    return;
  }
  const int oldColumns = m_capacity / oldChannels;
  std::unique_ptr<LevelEntry[]> content = Linearize();
  Reset(columns * std::max(newChannels, 0));
  if (!content || m_capacity == 0) return;
  const int kept = std::min(oldColumns, columns);
  auto laidOut = std::make_unique<LevelEntry[]>(static_cast<size_t>(kept) * newChannels);
  for (int col = 0; col < kept; ++col) {
    // Skips the oldest columns: with 5 old and 3 kept, col 0 reads old column 2.
    const LevelEntry* from = content.get() + static_cast<size_t>(oldColumns - kept + col) * oldChannels;
    for (int ch = 0; ch < std::min(oldChannels, newChannels); ++ch)
      laidOut[static_cast<size_t>(col) * newChannels + ch] = from[ch];
  }
  // Older columns than the kept ones stay zero at the start of the ring.
  const int empty = (columns - kept) * newChannels;
  // The modulo matters when no column is kept: empty then equals the capacity.
  m_write = empty % m_capacity;
  Write(laidOut.get(), kept * newChannels);
}

void CLevelRing::Clear() { std::fill(m_entries.get(), m_entries.get() + m_capacity, LevelEntry{}); }
