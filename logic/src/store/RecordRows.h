// A RecordInfo table's rows as a list of recordings, read and written
// through one prepared statement, row by row: no statement text and no
// per-row map the size of the list, which a long list would leave behind as
// freed but resident memory. The old rows are replaced only by the write's
// commit: a failure, or a kill of the process, anywhere before it leaves the
// table as it was.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct sqlite3;
struct CRecordFileInfo;

// Appends every row of `db`'s RecordInfo table to `records`, in the order
// SQLite gives them, when `keep` says so (`keep` sees the record whole); a
// column the table lacks reads as the empty text. SQLite's result code:
// SQLITE_OK, or the failure's with the reason in `error` (rows read before
// it stay appended).
int ReadRecordRows(sqlite3* db, std::vector<CRecordFileInfo>& records,
                   const std::function<bool(const CRecordFileInfo&)>& keep, std::wstring& error);

// Replaces the rows of `db`'s RecordInfo table by `records`, in their order;
// with `userVersion` of 0 or more, the database's user_version is set in the
// same transaction. The connection stays the caller's. False with the reason
// in `error` when nothing was changed.
bool WriteRecordRows(sqlite3* db, const std::vector<CRecordFileInfo>& records, int userVersion, std::wstring& error);
