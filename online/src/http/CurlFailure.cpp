/*
 * Turns a libcurl result into wide text, trimming the detail's trailing line ends before comparing
 * and reading the text as ANSI when UTF-8 conversion fails.
 */
#include "http/CurlFailure.h"

#include "base/CodePage.h"

std::wstring CurlErrorText(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  std::string more = detail ? detail : "";
  while (!more.empty() && (more.back() == '\n' || more.back() == '\r' || more.back() == ' ')) more.pop_back();
  if (!more.empty() && more != text) text += ": " + more;
  std::wstring wide;
  if (!Utf8ToWString(text, wide)) wide = AnsiToWStringRet(text);
  return wide;
}
