// Writes a list of recordings as the whole content of a RecordInfo table:
// one connection, one transaction, one prepared insert bound row by row (no
// statement text the size of the list). The old rows are replaced only by
// the commit: a failure, or a kill of the process, anywhere before it leaves
// the table as it was.
#pragma once

#include <string>
#include <vector>

struct sqlite3;
struct CRecordFileInfo;

// Replaces the rows of `db`'s RecordInfo table by `records`, in their order;
// with `userVersion` of 0 or more, the database's user_version is set in the
// same transaction. The connection stays the caller's. False with the reason
// in `error` when nothing was changed.
bool WriteRecordRows(sqlite3* db, const std::vector<CRecordFileInfo>& records, int userVersion, std::wstring& error);
