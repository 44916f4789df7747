// Strings copied and dropped on many threads at once: the shared block's
// count is changed atomically (built with ThreadSanitizer).
#include "strings/SString.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Hammers one shared block from several threads, first by copying and assigning, then by writing
// to the copies. The original is const and only read, so the threads meet in its reference count
// alone. A count of 1 after all joins shows that no increment or decrement was lost.
TEST(SStringThreads, ReferenceCountsSurviveCopiesOnManyThreads) {
  const SStringW shared(L"shared text");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i) {
        SStringW copy(shared);
        SStringW other;
        other = copy;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(shared.GetRefCount(), 1);
  EXPECT_EQ(shared, L"shared text");
}

TEST(SStringThreads, WritersGetPrivateCopiesOfASharedBlock) {
  const SStringW shared(L"录音");
  std::vector<std::thread> threads;
  // One slot per thread, so the failure counts need no lock.
  std::vector<int> wrong(6, 0);
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&shared, &wrong, t] {
      for (int i = 0; i < 2000; ++i) {
        SStringW mine(shared);
        // Appending must detach from the shared block first, or other threads would see the
        // change.
        mine += L"!";
        mine.MakeLower();
        if (mine != L"录音!") ++wrong[static_cast<size_t>(t)];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int w : wrong) EXPECT_EQ(w, 0);
  EXPECT_EQ(shared, L"录音");
  EXPECT_EQ(shared.GetRefCount(), 1);
}

}  // namespace
