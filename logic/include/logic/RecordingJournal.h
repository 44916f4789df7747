// The recordings whose files are open for writing, kept in a small file of
// the data folder from the moment each file is opened until the list of
// recordings holds it. A recording cut short by a crash or a kill is found
// there at the next start, so it never drops out of the list.
#pragma once

#include <mutex>
#include <string>
#include <vector>

// "<dev>:<ino>:<birth>" of the regular file at path, not through a link
// (":<birth>", its birth time, only where the file system keeps one);
// empty when there is none.
std::string RecordingFileIdentity(const std::wstring& path);
// The same of the file open at `fd`.
std::string RecordingFileIdentity(int fd);
// Whether `current` is the file an identity noted as `recorded` names:
// the same inode, born at the same moment where both tell it. The device
// number is not compared: a USB drive, a network or FUSE folder mounted
// again comes back under another one, with the recording on it. False
// when either is empty.
bool SameRecordingFile(const std::string& recorded, const std::string& current);

class CRecordingJournal {
 public:
  // An empty path keeps nothing (no data folder).
  explicit CRecordingJournal(std::wstring path);

  // A recording as the journal holds it: its path, and which file the
  // recorder opened there (RecordingFileIdentity; empty when
  // unknown), so that the file is known for the one recorded wherever it
  // was, and a file put in its place later is not taken for it.
  struct Entry {
    std::wstring path;
    std::string file;
    // The file the recorder is about to rename over it (an m4a's rewrite
    // in its plain layout), noted before the rename: a kill after it
    // leaves that file at the path, and it is the recording's all the
    // same. Empty when none.
    std::string replacement;
    // Whether `identity` (RecordingFileIdentity) is the recording's file: the one
    // opened, or the one renamed over it.
    bool Names(const std::string& identity) const {
      return SameRecordingFile(file, identity) || SameRecordingFile(replacement, identity);
    }
    // The recording's identity among them that the path holds now; the
    // one opened otherwise.
    const std::string& Current(const std::string& identity) const {
      return SameRecordingFile(replacement, identity) ? replacement : file;
    }
  };

  // Each call rewrites the file whole through a temporary file and one
  // rename, so a kill leaves the old list or the new one. Safe from any
  // thread; false when the file could not be written. Add notes which file
  // the path names now.
  bool Add(const std::wstring& recording);
  bool Remove(const std::wstring& recording);
  // The journal follows the recording through a rename the recorder makes
  // of another file over it: `identity` is noted as its replacement before
  // the rename (`done` false), and as its file once the rename is made
  // (`done` true). A path not in the journal is added.
  bool Replacing(const std::wstring& recording, const std::string& identity, bool done);
  // The recording at `from` was found at `to` (moved within its folder by
  // another program): the entry follows it. False when it could not be
  // written, or no entry names `from`.
  bool Move(const std::wstring& from, const std::wstring& to);
  // Takes every one of recordings out in one rewrite.
  bool RemoveAll(const std::vector<std::wstring>& recordings);
  // The paths in the order they were added; empty when there is no file.
  std::vector<std::wstring> Entries() const;
  // The same with the file each names.
  std::vector<Entry> Recorded() const;
  const std::wstring& Path() const { return m_path; }

 private:
  std::vector<Entry> ReadLocked() const;
  bool WriteLocked(const std::vector<Entry>& entries);

  std::wstring m_path;
  mutable std::mutex m_lock;
};
