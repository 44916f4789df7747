/*
 * Keeps two tallies, threads and busy threads, under one mutex, so the state bits a caller gets
 * back belong to the very change it made. Enter counts a thread in as busy and Leave takes it out
 * of both tallies. IncBusy and DecBusy move only the busy tally and report the bits, while AddBusy
 * and SubBusy move it without reporting.
 */
#include "base/ThreadCounter.h"

// Expects m_mutex to be held already, as it takes no lock itself.
CStateUtil CThreadCounter::BitsLocked() const {
  CStateUtil bits;
  if (m_busy <= 0) bits.Add(NoneBusy);
  if (m_threads <= 0) bits.Add(NoThread);
  return bits;
}

void CThreadCounter::Enter() {
  std::lock_guard<std::mutex> guard(m_mutex);
  ++m_threads;
  ++m_busy;
}

CStateUtil CThreadCounter::Leave() {
  std::lock_guard<std::mutex> guard(m_mutex);
  --m_threads;
  --m_busy;
  return BitsLocked();
}

CStateUtil CThreadCounter::IncBusy() {
  std::lock_guard<std::mutex> guard(m_mutex);
  ++m_busy;
  return BitsLocked();
}

CStateUtil CThreadCounter::DecBusy() {
  std::lock_guard<std::mutex> guard(m_mutex);
  --m_busy;
  return BitsLocked();
}

void CThreadCounter::AddBusy() {
  std::lock_guard<std::mutex> guard(m_mutex);
  ++m_busy;
}

void CThreadCounter::SubBusy() {
  std::lock_guard<std::mutex> guard(m_mutex);
  --m_busy;
}

// Reached, not passed: with m_max 4 and 4 busy this is true while IsOver is false.
bool CThreadCounter::IsMax() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_busy >= m_max;
}

bool CThreadCounter::IsOver() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_busy > m_max;
}

bool CThreadCounter::IsBusy() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_busy > 0;
}

int CThreadCounter::GetThreads() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_threads;
}

int CThreadCounter::GetBusy() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_busy;
}

int CThreadCounter::GetSuspended() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_threads - m_busy;
}

void CThreadCounter::SetMax(int max) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_max = max;
}
