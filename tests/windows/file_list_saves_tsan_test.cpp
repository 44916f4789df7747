// Recordings listed one after another, built with ThreadSanitizer: each
// listing hands a save of the list to the lister's thread, and the window's
// thread decides how to save the next one while the last save may still be
// writing the store. Nothing the two threads share may be touched by both
// without an order between them, and every recording reaches the database.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "base/FolderOps.h"
#include "logic/DataFiles.h"
#include "logic/RecordFileStore.h"
#include "windows/CAdpaterFilelist.h"

namespace {

std::set<std::string> PathsInDb() {
  std::set<std::string> paths;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(WStringToUtf8Ret(GetFileListDbPath()).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    sqlite3_exec(
        db, "select FilePath from RecordInfo",
        [](void* out, int, char** v, char**) {
          static_cast<std::set<std::string>*>(out)->insert(v[0]);
          return 0;
        },
        &paths, nullptr);
  sqlite3_close(db);
  return paths;
}

TEST(FileListSaves, ListingsInARowSaveOffTheWindowsThreadWithoutARace) {
  ASSERT_TRUE(EnsureDataFolder());
  const std::wstring dir = std::wstring(GetDataDir().c_str()) + L"recs/";
  CreateFolderChain(dir);
  // Stand-ins for what the probe found: the rows need files, not media.
  std::vector<CProbedRecording> found;
  for (int i = 0; i < 6; ++i) {
    CProbedRecording one;
    one.path = dir + L"take" + std::to_wstring(i) + L".mp3";
    one.closedWell = one.media = true;
    one.seconds = 1 + i;
    one.bytes = 1000;
    std::ofstream(WStringToUtf8Ret(one.path)) << "audio";
    found.push_back(one);
  }
  auto store = std::make_unique<CRecordFileStore>();
  ASSERT_TRUE(store->CanSaveRecords());
  // On the heap: a lister of another test at the same address would look
  // like one lock taken in two orders.
  auto adapter = std::make_unique<CAdpaterFilelist>();
  adapter->SetStore(store.get());
  // Nothing between two listings orders this thread after the lister's
  // last save: a question about the store that reads what the save writes
  // is a race the sanitizer reports.
  for (const CProbedRecording& one : found) ASSERT_TRUE(adapter->TakeProbedRecord(one));
  adapter->FinishListing();
  EXPECT_FALSE(store->HasPendingWork()) << WStringToUtf8Ret(store->GetLastErrorText());
  std::set<std::string> expected;
  for (const CProbedRecording& one : found) expected.insert(WStringToUtf8Ret(one.path));
  EXPECT_EQ(PathsInDb(), expected);

  // Removals and a rename in a row, each saved off the window's thread
  // while the last may still be writing or waiting (and then taking the
  // newer list): the database ends with the list as the user left it.
  const std::wstring moved = dir + L"renamed.mp3";
  ASSERT_EQ(std::rename(WStringToUtf8Ret(found[0].path).c_str(), WStringToUtf8Ret(moved).c_str()), 0);
  ASSERT_TRUE(adapter->ApplyRename(found[0].path, moved));
  for (int i : {1, 2, 3}) ASSERT_TRUE(adapter->RemoveRecordByPath(found[i].path, false));
  adapter->FinishListing();
  EXPECT_FALSE(store->HasPendingWork()) << WStringToUtf8Ret(store->GetLastErrorText());
  EXPECT_EQ(PathsInDb(), (std::set<std::string>{WStringToUtf8Ret(moved), WStringToUtf8Ret(found[4].path),
                                                WStringToUtf8Ret(found[5].path)}));
  adapter->SetStore(nullptr);
  // Its end asks whether the database holds the list, which the lister's
  // last save told it.
  store.reset();
  EXPECT_EQ(PathsInDb().size(), 3u);
}

}  // namespace
