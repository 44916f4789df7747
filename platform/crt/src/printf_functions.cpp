// The Windows-named entry points over the one formatter. Each formats the
// whole text first, then applies its own buffer rule.
#include <algorithm>
#include <climits>
#include <string>

#include "crt/wprintf.h"

namespace {

// Picks the formatter by character width at compile time. The branch not taken is discarded, which
// it must be, since its string type would not match.
template <class C>
bool FormatAny(std::basic_string<C>& out, const C* format, va_list args) {
  if constexpr (sizeof(C) == sizeof(wchar_t)) {
    return crt::FormatWideV(out, format, args);
  } else {
    return crt::FormatNarrowV(out, format, args);
  }
}

// Formats the complete text just to measure it, so a count costs as much as a real call. A length
// that int cannot hold is reported as -1.
template <class C>
int Count(const C* format, va_list args) {
  std::basic_string<C> out;
  if (!FormatAny(out, format, args) || out.size() > static_cast<size_t>(INT_MAX)) return -1;
  return static_cast<int>(out.size());
}

// Writes n characters plus a terminator without checking, so callers must ensure that buffer holds
// n + 1 elements and text at least n.
template <class C>
int CopyOut(C* buffer, const std::basic_string<C>& text, size_t n) {
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

// The secure rule: all or nothing.
template <class C>
int Bounded(C* buffer, size_t size, const C* format, va_list args) {
  // With no room even for a terminator, nothing can be written, so the buffer is left alone.
  if (!buffer || size == 0) return -1;
  std::basic_string<C> out;
  // Equality fails too, because the terminator needs a place: with size 4, "abc" fits, while
  // "abcd" empties the buffer and returns -1.
  if (!FormatAny(out, format, args) || out.size() >= size || out.size() > static_cast<size_t>(INT_MAX)) {
    buffer[0] = 0;
    return -1;
  }
  return CopyOut(buffer, out, out.size());
}

// Shared by the forms that take both a buffer size and a character limit. The _TRUNCATE case is
// handled first, because as a number it is the largest size_t and would otherwise pass for an
// ordinary limit.
template <class C>
int BoundedCount(C* buffer, size_t size, size_t count, const C* format, va_list args) {
  if (!buffer || size == 0) return -1;
  std::basic_string<C> out;
  if (!FormatAny(out, format, args) || out.size() > static_cast<size_t>(INT_MAX)) {
    buffer[0] = 0;
    return -1;
  }
  if (count == _TRUNCATE) {
    if (out.size() < size) return CopyOut(buffer, out, out.size());
    // One element is kept for the terminator: size 4 and "abcde" leave "abc" and return -1.
    CopyOut(buffer, out, size - 1);
    return -1;
  }
  // The text is within the limit, so only the buffer can be too small. Size 4, count 10 and
  // "abcde" leave an empty string, not a cut one.
  if (out.size() <= count) {
    if (out.size() < size) return CopyOut(buffer, out, out.size());
    buffer[0] = 0;
    return -1;
  }
  // Longer than count: cut to count when that fits the buffer.
  if (count < size) {
    // Size 4, count 2 and "abcde" leave "ab"; -1 tells the caller that text was lost.
    CopyOut(buffer, out, count);
    return -1;
  }
  buffer[0] = 0;
  return -1;
}

}  // namespace

int _vscwprintf(const wchar_t* format, va_list args) { return Count(format, args); }
int _vsctprintf(const wchar_t* format, va_list args) { return Count(format, args); }
int _vscprintf(const char* format, va_list args) { return Count(format, args); }

// Forms the whole body of a variadic function, return included. The last named parameter must be
// called format, and the args passed in refers to the va_list declared here.
#define CRT_VARIADIC(call_v, ...)    \
  va_list args;                      \
  va_start(args, format);            \
  const int n = call_v(__VA_ARGS__); \
  va_end(args);                      \
  return n

int _scwprintf(const wchar_t* format, ...) { CRT_VARIADIC(_vscwprintf, format, args); }
int _sctprintf(const wchar_t* format, ...) { CRT_VARIADIC(_vscwprintf, format, args); }
int _scprintf(const char* format, ...) { CRT_VARIADIC(_vscprintf, format, args); }

int _vswprintf_s(wchar_t* buffer, size_t count, const wchar_t* format, va_list args) {
  return Bounded(buffer, count, format, args);
}
int vswprintf_s(wchar_t* buffer, size_t count, const wchar_t* format, va_list args) {
  return Bounded(buffer, count, format, args);
}
int _vstprintf_s(wchar_t* buffer, size_t count, const wchar_t* format, va_list args) {
  return Bounded(buffer, count, format, args);
}
int swprintf_s(wchar_t* buffer, size_t count, const wchar_t* format, ...) {
  CRT_VARIADIC(_vswprintf_s, buffer, count, format, args);
}
int _stprintf_s(wchar_t* buffer, size_t count, const wchar_t* format, ...) {
  CRT_VARIADIC(_vswprintf_s, buffer, count, format, args);
}

int _vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args) {
  std::wstring out;
  if (!crt::FormatWideV(out, format, args)) {
    if (buffer && count > 0) buffer[0] = 0;
    return -1;
  }
  // A null buffer gives -1 even for a valid format, so this cannot be used to measure text;
  // _vscwprintf does that.
  if (!buffer) return -1;
  if (out.size() < count) return CopyOut(buffer, out, out.size());
  std::copy_n(out.data(), std::min(out.size(), count), buffer);  // unterminated
  // With count 4, "abcd" fills the buffer and returns 4 without a terminator, while "abcde" stores
  // "abcd" and returns -1. Empty text with count 0 returns 0 and writes nothing.
  return out.size() == count && count <= static_cast<size_t>(INT_MAX) ? static_cast<int>(count) : -1;
}
int _snwprintf(wchar_t* buffer, size_t count, const wchar_t* format, ...) {
  CRT_VARIADIC(_vsnwprintf, buffer, count, format, args);
}

int _vsnwprintf_s(wchar_t* buffer, size_t size, size_t count, const wchar_t* format, va_list args) {
  return BoundedCount(buffer, size, count, format, args);
}
int vsnwprintf_s(wchar_t* buffer, size_t size, size_t count, const wchar_t* format, va_list args) {
  return BoundedCount(buffer, size, count, format, args);
}
int _snwprintf_s(wchar_t* buffer, size_t size, size_t count, const wchar_t* format, ...) {
  CRT_VARIADIC(_vsnwprintf_s, buffer, size, count, format, args);
}

int _vsnprintf_s(char* buffer, size_t size, size_t count, const char* format, va_list args) {
  return BoundedCount(buffer, size, count, format, args);
}
int vsnprintf_s(char* buffer, size_t size, size_t count, const char* format, va_list args) {
  return BoundedCount(buffer, size, count, format, args);
}
int _snprintf_s(char* buffer, size_t size, size_t count, const char* format, ...) {
  CRT_VARIADIC(_vsnprintf_s, buffer, size, count, format, args);
}
int vsprintf_s(char* buffer, size_t size, const char* format, va_list args) {
  return Bounded(buffer, size, format, args);
}
int sprintf_s(char* buffer, size_t size, const char* format, ...) {
  CRT_VARIADIC(vsprintf_s, buffer, size, format, args);
}

// There is no size parameter, so the fixed limit is the only bound on what is written.
int wvsprintfW(wchar_t* buffer, const wchar_t* format, va_list args) {
  constexpr size_t kLimit = 1024;  // characters, terminator included
  if (!buffer) return 0;
  std::wstring out;
  if (!crt::FormatWideV(out, format, args)) {
    // A refused format may leave partial text in out; it is dropped, not copied.
    buffer[0] = 0;
    return 0;
  }
  // Longer text is cut to 1023 characters and 1023 is returned, so the result alone does not show
  // that text was lost.
  return CopyOut(buffer, out, std::min(out.size(), kLimit - 1));
}
int wsprintfW(wchar_t* buffer, const wchar_t* format, ...) { CRT_VARIADIC(wvsprintfW, buffer, format, args); }
