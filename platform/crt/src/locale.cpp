#include "crt/locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <mutex>

namespace crt {
namespace {

bool IsDefaultLocale(const char* name) {
  return !name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

bool IsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace

const char* UseEnvironmentCharacterLocale() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!IsDefaultLocale(std::setlocale(LC_CTYPE, nullptr))) return;
    // An unknown locale name leaves LC_CTYPE as it was and answers null.
    if (!IsDefaultLocale(std::setlocale(LC_CTYPE, ""))) return;
    if (!IsUtf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
  });
  return nl_langinfo(CODESET);
}

}  // namespace crt
