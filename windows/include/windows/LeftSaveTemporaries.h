#pragma once
// A kill during a save leaves the save's temporary file beside the file it
// was for. The start removes those it can prove are left (SaveTemporaries.h)
// in the folders the program saves to, and logs each one.

#include <string>

// The data folder (trailing '/'), the registry's store and the autostart
// entry's folder; the number removed.
int RemoveLeftSaveTemporaries(const std::wstring& dataDir);
