// The process's character-type locale. Input methods (XIM) and every
// multibyte conversion of the C library follow LC_CTYPE, and a process
// starts in the "C" locale, where an input method hands over nothing
// outside ASCII. Numbers keep the "C" locale: only LC_CTYPE is set.
#pragma once

namespace crt {

// Sets LC_CTYPE from the environment (LC_ALL, LC_CTYPE, LANG) when it is
// still "C" or "POSIX"; when the environment names no locale, or one that
// is not installed, takes C.UTF-8, since every text of the process is
// UTF-8 at its borders. Later
// calls, and a process that chose its own locale, change nothing. Returns
// the character set now in force (as nl_langinfo(CODESET) names it).
const char* UseEnvironmentCharacterLocale();

}  // namespace crt
