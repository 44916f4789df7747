/*
 * Carries out a group of INI edits as one load, change and save. ApplyEdits resolves links, takes
 * the folder guard, loads the document, runs each edit through Apply and saves only if something
 * changed. Notes from the guard and from setting a damaged file aside are gathered on the way and
 * handed out through problem, on success too. ApplyEdits neither calls RefusalReason nor locks
 * EngineMutex, so both are left to its callers.
 */
#include "ini/IniEdits.h"

#include "base/SetAsideDamaged.h"
#include "ini/IniFile.h"
#include "ini/IniText.h"
#include "ini/IniWriteGuard.h"

namespace base::ini {
namespace {

bool HasLineBreak(std::wstring_view text) { return text.find_first_of(L"\r\n") != std::wstring_view::npos; }

void AddNote(std::wstring& notes, const std::wstring& note) {
  if (note.empty()) return;
  if (!notes.empty()) notes += L"; ";
  notes += note;
}

// Whether the document changed.
bool Apply(IniDocument& document, const IniEdit& edit) {
  // The key is tested first: without one the whole section goes, even if a value is present, and
  // the lines below may then dereference it.
  if (!edit.key) return document.RemoveSection(edit.section);
  if (!edit.value) return document.RemoveKey(edit.section, *edit.key);
  return document.Set(edit.section, *edit.key, *edit.value);
}

}  // namespace

std::mutex& EngineMutex() {
  static std::mutex m;
  return m;
}

std::wstring RefusalReason(const IniEdit& edit) {
  std::wstring_view section = TrimBlanks(edit.section);
  if (section.empty() || HasLineBreak(section) || section.find(L']') != std::wstring_view::npos) {
    return L"the section name is empty or holds ']' or a line break";
  }
  if (edit.key) {
    std::wstring_view name = TrimBlanks(*edit.key);
    // The empty test must come before front(), which is undefined on an empty view. A '=' in the
    // key would move the split: key "a=b" with value "c" reads back as "a" with "b=c".
    if (name.empty() || HasLineBreak(name) || name.find(L'=') != std::wstring_view::npos || name.front() == L'[' ||
        name.front() == L';') {
      return L"the key is empty, holds '=' or a line break, or starts with '[' or ';'";
    }
  }
  if (edit.value && HasLineBreak(*edit.value)) return L"the value holds a line break";
  return {};
}

bool ApplyEdits(const std::wstring& path, const std::vector<IniEdit>& edits, std::wstring& problem) {
  problem.clear();
  // Through a symbolic link the file it names is written, and the link
  // stays; the folder lock keeps another process from writing the file
  // between our read and our replace.
  const std::wstring file = FollowLinks(path);
  // Lives until the function returns, so it spans both the load and the save.
  IniWriteGuard guard(file);
  IniFileContent content = LoadIniFile(file);
  std::wstring notes = guard.problem();
  if (content.status == IniFileStatus::kUnreadable) {
    problem = notes;
    AddNote(problem, content.problem);
    return false;
  }
  bool changed = false;
  if (content.status == IniFileStatus::kDamaged) {
    bool onlyDeletions = true;
    // An edit sets something only if it has both key and value. An empty list of edits also counts
    // as only deletions and leaves the damaged file alone.
    for (const IniEdit& edit : edits) onlyDeletions = onlyDeletions && !(edit.key && edit.value);
    if (onlyDeletions) {
      problem = notes;
      return true;  // nothing of ours to delete in it
    }
    std::wstring asidePath;
    std::wstring asideProblem;
    // Must succeed before the save, which would otherwise replace the damaged file and lose its
    // content.
    if (!damaged::SetAsideDamagedFile(file, asidePath, asideProblem)) {
      problem = notes;
      AddNote(problem, content.problem + L"; " + asideProblem);
      return false;
    }
    AddNote(notes, content.problem + L"; it was kept as " + asidePath + L" and started anew");
    content.document = IniDocument();
    changed = true;
  }
  // Apply stands left of ||; the other way round, edits after the first change would be skipped.
  for (const IniEdit& edit : edits) changed = Apply(content.document, edit) || changed;
  // Set before the save, so that a save error is added to the notes instead of replacing them.
  problem = notes;
  // An unchanged text is not written again: no replace, no new file.
  if (!changed) return true;
  std::wstring saveProblem;
  if (!SaveIniFile(file, content.document, saveProblem)) {
    AddNote(problem, saveProblem);
    return false;
  }
  return true;
}

}  // namespace base::ini
