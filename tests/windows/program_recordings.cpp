/*
 * Reads the program's recording list from its SQLite database, turns listed durations into
 * seconds, and collects a folder's files.
 */
#include "program_recordings.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

#include "logic/DataFiles.h"
#include "base/CodePage.h"

namespace program_recordings {

std::vector<std::pair<std::string, std::string>> ListedRecordings() {
  std::vector<std::pair<std::string, std::string>> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(WideToUtf8(GetFileListDbPath()).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, "select FilePath, Duration from RecordInfo",
        [](void* out, int, char** v, char**) {
          // SQLite passes a NULL column as a null pointer, which std::string cannot be built from.
          static_cast<std::vector<std::pair<std::string, std::string>>*>(out)->emplace_back(v[0] ? v[0] : "",
                                                                                            v[1] ? v[1] : "");
          return 0;
        },
        &rows, nullptr);
  }
  // Also after a failed open, which can still leave a handle to free; closing null does nothing.
  sqlite3_close(db);
  return rows;
}

// "0:01:05" gives 65; text without three numbers gives -1.
int DurationSeconds(const std::string& text) {
  int h = 0, m = 0, s = 0;
  return std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &s) == 3 ? h * 3600 + m * 60 + s : -1;
}

// -1 stands for an unlisted path and for an unparsable duration alike.
int ListedSeconds(const std::string& path) {
  for (const auto& [file, duration] : ListedRecordings()) {
    if (file == path) return DurationSeconds(duration);
  }
  return -1;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  // With ec, a folder that cannot be opened gives no files instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  return files;
}

}  // namespace program_recordings
