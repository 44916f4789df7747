#include "RecordRows.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <unordered_map>

#include "base/CodePage.h"
#include "logic/RecordFileStore.h"
#include "win32/windows.h"
#include "base/TestGate.h"

namespace {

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

// A text column of the current row as the record keeps it. Decoded in a
// buffer kept for the whole reading, so that no temporary copy is left
// between the texts of a long list.
SStringW Text(sqlite3_stmt* select, int column, std::vector<wchar_t>& scratch) {
  const auto* text = column < 0 ? nullptr : reinterpret_cast<const char*>(sqlite3_column_text(select, column));
  const int bytes = text ? sqlite3_column_bytes(select, column) : 0;
  if (bytes <= 0) return SStringW();
  // UTF-8 never gives more characters than bytes.
  if (scratch.size() < static_cast<size_t>(bytes)) scratch.resize(static_cast<size_t>(bytes) * 2);
  const int n = MultiByteToWideChar(CP_UTF8, 0, text, bytes, scratch.data(), static_cast<int>(scratch.size()));
  return n > 0 ? SStringW(scratch.data(), n) : SStringW();
}

// Durations and sizes repeat across a long list (a few thousand texts for
// any number of recordings): the rows read share one copy of each. The
// strings copy on write, so a record changed later gets its own.
class SharedTexts {
 public:
  SStringW Text(sqlite3_stmt* select, int column, std::vector<wchar_t>& scratch) {
    const auto* text = column < 0 ? nullptr : reinterpret_cast<const char*>(sqlite3_column_text(select, column));
    if (!text) return SStringW();
    const std::string key(text, static_cast<size_t>(sqlite3_column_bytes(select, column)));
    auto it = m_texts.find(key);
    if (it == m_texts.end()) it = m_texts.emplace(key, ::Text(select, column, scratch)).first;
    return it->second;
  }

 private:
  std::unordered_map<std::string, SStringW> m_texts;
};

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
  SharedTexts durations, sizes;
  std::vector<wchar_t> scratch(512);
  int rc;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    CRecordFileInfo info;
    info.FileName = Text(select, fileName, scratch);
    info.FilePath = Text(select, filePath, scratch);
    info.Duration = durations.Text(select, duration, scratch);
    info.Size = sizes.Text(select, size, scratch);
    info.Date = Text(select, date, scratch);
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
  // A test holds a save here, its rows written and not yet committed, to
  // see the window answer meanwhile or the process killed in the middle.
  if (ok) WaitAtTestGate("QUORVALE_LIST_SAVE_GATE");
  if (ok && Run(db, "COMMIT", error)) return true;
  std::wstring ignored;
  Run(db, "ROLLBACK", ignored);
  return false;
}
