#include "RecordRows.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/CodePage.h"
#include "logic/RecordFileStore.h"

namespace {

// A test holds a save with its rows written and not yet committed, to see
// the window answer meanwhile or the process killed in the middle:
// QUORVALE_LIST_SAVE_GATE names a named pipe, and the save goes on once the
// test has opened it for writing and closed it.
void WaitAtSaveGate() {
  const char* gate = std::getenv("QUORVALE_LIST_SAVE_GATE");
  struct stat st {};
  if (!gate || stat(gate, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  const int fd = open(gate, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char byte;
  while (read(fd, &byte, 1) > 0) {
  }
  close(fd);
}

std::wstring Reason(sqlite3* db) { return Utf8ToWStringRet(sqlite3_errmsg(db)); }

bool Run(sqlite3* db, const char* sql, std::wstring& error) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  error = Reason(db) + L" (" + Utf8ToWStringRet(sql) + L")";
  return false;
}

// Binds one text value; SQLITE_TRANSIENT, as the UTF-8 copy is reused.
bool Bind(sqlite3_stmt* insert, int column, const SStringW& text, std::string& utf8) {
  utf8 = WStringToUtf8Ret(std::wstring(text.c_str(), static_cast<size_t>(text.GetLength())));
  return sqlite3_bind_text(insert, column, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool InsertAll(sqlite3* db, const std::vector<CRecordFileInfo>& records, std::wstring& error) {
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO RecordInfo(Date,Duration,FileName,FilePath,Size) VALUES(?,?,?,?,?)", -1,
                         &insert, nullptr) != SQLITE_OK) {
    error = Reason(db) + L" (preparing the insert)";
    return false;
  }
  std::string utf8;
  bool ok = true;
  for (size_t i = 0; ok && i < records.size(); ++i) {
    const CRecordFileInfo& r = records[i];
    ok = Bind(insert, 1, r.Date, utf8) && Bind(insert, 2, r.Duration, utf8) && Bind(insert, 3, r.FileName, utf8) &&
         Bind(insert, 4, r.FilePath, utf8) && Bind(insert, 5, r.Size, utf8) && sqlite3_step(insert) == SQLITE_DONE;
    if (!ok) error = Reason(db) + L" (row " + std::to_wstring(i) + L": " + r.FilePath.c_str() + L")";
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  return ok;
}

// A text column of the current row as the record keeps it.
SStringW Text(sqlite3_stmt* select, int column) {
  if (column < 0) return SStringW();
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, column));
  if (!text) return SStringW();
  const std::wstring wide =
      Utf8ToWStringRet(std::string(text, static_cast<size_t>(sqlite3_column_bytes(select, column))));
  return SStringW(wide.c_str(), static_cast<int>(wide.size()));
}

}  // namespace

int ReadRecordRows(sqlite3* db, std::vector<CRecordFileInfo>& records,
                   const std::function<bool(const CRecordFileInfo&)>& keep, std::wstring& error) {
  if (!db) {
    error = L"no connection to the database";
    return SQLITE_MISUSE;
  }
  sqlite3_stmt* select = nullptr;
  // Every column by name, as the table has them: an older table without
  // one of them still gives its rows.
  if (sqlite3_prepare_v2(db, "select * from RecordInfo", -1, &select, nullptr) != SQLITE_OK) {
    error = Reason(db) + L" (select * from RecordInfo)";
    return sqlite3_errcode(db);
  }
  int fileName = -1, filePath = -1, duration = -1, size = -1, date = -1;
  for (int i = 0; i < sqlite3_column_count(select); ++i) {
    const std::string name = sqlite3_column_name(select, i);
    int* column = name == "FileName"   ? &fileName
                  : name == "FilePath" ? &filePath
                  : name == "Duration" ? &duration
                  : name == "Size"     ? &size
                  : name == "Date"     ? &date
                                       : nullptr;
    if (column) *column = i;
  }
  int rc;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    CRecordFileInfo info;
    info.FileName = Text(select, fileName);
    info.FilePath = Text(select, filePath);
    info.Duration = Text(select, duration);
    info.Size = Text(select, size);
    info.Date = Text(select, date);
    if (keep(info)) records.push_back(std::move(info));
  }
  int code = SQLITE_OK;
  if (rc != SQLITE_DONE) {
    code = sqlite3_errcode(db);
    error = Reason(db) + L" (select * from RecordInfo)";
  }
  sqlite3_finalize(select);
  return code;
}

bool WriteRecordRows(sqlite3* db, const std::vector<CRecordFileInfo>& records, int userVersion, std::wstring& error) {
  if (!db) {
    error = L"no connection to the database";
    return false;
  }
  if (!Run(db, "BEGIN IMMEDIATE", error)) return false;
  bool ok = Run(db, "DELETE FROM RecordInfo", error) && InsertAll(db, records, error);
  if (ok && userVersion >= 0) ok = Run(db, ("PRAGMA user_version=" + std::to_string(userVersion)).c_str(), error);
  if (ok) WaitAtSaveGate();
  if (ok && Run(db, "COMMIT", error)) return true;
  std::wstring ignored;
  Run(db, "ROLLBACK", ignored);
  return false;
}
