/*
 * Fills the program's recording list with made-up entries and reads the list back.
 * SeedListedRecordings removes the old list files, writes stub recordings and saves their records
 * through the program's own store. ListedRecordings reads the database directly with SQL, and
 * ListedSeconds looks up one path in that result.
 */
#include "support/windows/program_recordings.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "logic/DataFiles.h"
#include "logic/RecordFileStore.h"
#include "base/CodePage.h"

namespace program_recordings {

std::vector<std::pair<std::string, std::string>> ListedRecordings() {
  std::vector<std::pair<std::string, std::string>> rows;
  sqlite3* db = nullptr;
  // Opened read-only, so a missing database is not created and simply gives no rows.
  if (sqlite3_open_v2(WideToUtf8(GetFileListDbPath()).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, "select FilePath, Duration from RecordInfo",
        [](void* out, int, char** v, char**) {
          static_cast<std::vector<std::pair<std::string, std::string>>*>(out)->emplace_back(v[0] ? v[0] : "",
                                                                                            v[1] ? v[1] : "");
          return 0;
        },
        &rows, nullptr);
  }
  sqlite3_close(db);
  return rows;
}

int DurationSeconds(const std::string& text) {
  int h = 0, m = 0, s = 0;
  // All three numbers must be read: 00:01:30 gives 90, while 01:30 gives -1.
  return std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &s) == 3 ? h * 3600 + m * 60 + s : -1;
}

int ListedSeconds(const std::string& path) {
  for (const auto& [file, duration] : ListedRecordings()) {
    if (file == path) return DurationSeconds(duration);
  }
  return -1;
}

// Entries come in no fixed order, and a folder that can't be opened gives an empty list.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  return files;
}

std::vector<std::string> SeedListedRecordings(const std::string& folder, int count) {
  std::filesystem::create_directories(folder);
  // Removed before the new records are saved, so that no earlier entry stays in the list.
  for (const std::wstring& file : {GetFileListDbPath(), GetFileListUnsavedPath(), GetHistoryIniPath()})
    std::filesystem::remove(WideToUtf8(file));
  std::vector<std::string> paths;
  CRecordFileStore store;
  // Newest first, one a minute back from the last: the names and texts a
  // day of recordings gives.
  for (int i = count - 1; i >= 0; --i) {
    char name[64], date[32], duration[16], size[16];
    // 44640 is 31 days of 1440 minutes, so each month counts 31 days. i = 1501 gives 2026-01-02
    // 01:01, duration 00:01:07 and size 8.01MB.
    std::snprintf(name, sizeof name, "录音_%04d-%02d-%02d_%02d-%02d-00.mp3", 2026, 1 + i / 44640 % 12,
                  1 + i / 1440 % 31, i / 60 % 24, i % 60);
    std::snprintf(date, sizeof date, "2026-%02d-%02d %02d:%02d:00", 1 + i / 44640 % 12, 1 + i / 1440 % 31, i / 60 % 24,
                  i % 60);
    std::snprintf(duration, sizeof duration, "00:%02d:%02d", i % 60, (i * 7) % 60);
    std::snprintf(size, sizeof size, "%d.%02dMB", 1 + i % 9, i % 100);
    // Dates repeat after twelve such months; from there on the index keeps the paths distinct.
    const std::string path = folder + "/" + name + (i >= 44640 * 12 ? "_" + std::to_string(i) : "");
    std::ofstream(path) << "ID3";
    CRecordFileInfo info;
    info.FileName = Utf8ToWide(path.substr(folder.size() + 1)).c_str();
    info.FilePath = Utf8ToWide(path).c_str();
    info.Duration = Utf8ToWide(duration).c_str();
    info.Size = Utf8ToWide(size).c_str();
    info.Date = Utf8ToWide(date).c_str();
    store.m_records.push_back(info);
    paths.push_back(path);
  }
  store.SaveToDb();
  return paths;
}

}  // namespace program_recordings
