/*
 * Formats printf-style text into two buffers the object keeps, one for the last error and one for
 * a response. Both spellings of each setter go through FillText, which measures the text, grows
 * the buffer if needed and then prints; they differ only in the method name put into a failure
 * text. The getters hand out the buffer's own memory, so a later set or clear can change the text
 * behind an earlier pointer.
 */
#include "base/UniteBase.h"

#include "crt/wprintf.h"

CUniteBase::CUniteBase() = default;
CUniteBase::~CUniteBase() = default;

int CUniteBase::FillText(CBufferDynamic& buffer, const wchar_t* method, const wchar_t* format, va_list args) {
  va_list counting;
  // Measuring and printing each walk the arguments, and a walked va_list cannot be reused, so each
  // pass takes its own copy.
  va_copy(counting, args);
  const int count = format == nullptr ? -1 : _vscwprintf(format, counting);
  va_end(counting);
  if (count < 0) {
    // The failure text fits: a buffer's capacity starts at 260 and only grows.
    _stprintf_s(buffer.getBuffer(), buffer.getCapacity(), L"Err:_vsctprintf,%s", method);
    return -1;
  }
  // The count leaves out the terminator: 260 characters do not fit a capacity of 260, hence >=
  // rather than >.
  if (static_cast<uint32_t>(count) >= buffer.getCapacity()) {
    buffer.grow(static_cast<uint32_t>(count), false);
  }
  va_list printing;
  va_copy(printing, args);
  const int written = _vswprintf_s(buffer.getBuffer(), buffer.getCapacity(), format, printing);
  va_end(printing);
  if (written < 0) {
    _stprintf_s(buffer.getBuffer(), buffer.getCapacity(), L"Err:_stprintf_s,%s,%d", method, written);
    return written;
  }
  return written;
}

int CUniteBase::setLastError(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FillText(lastError_, L"CUniteBase::setLastError", format, args);
  va_end(args);
  return n;
}

const wchar_t* CUniteBase::getLastError() { return lastError_.getBuffer(); }

void CUniteBase::clearLastError() { lastError_.getBuffer()[0] = L'\0'; }

int CUniteBase::setResponse(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FillText(response_, L"CUniteBase::setResponse", format, args);
  va_end(args);
  return n;
}

const wchar_t* CUniteBase::getResponse() { return response_.getBuffer(); }

void CUniteBase::clearResponse() { response_.getBuffer()[0] = L'\0'; }

int CUniteBase::SetLastError(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FillText(lastError_, L"CUniteBase::SetLastError", format, args);
  va_end(args);
  return n;
}

const wchar_t* CUniteBase::GetLastError() { return getLastError(); }

void CUniteBase::ClearLastError() { clearLastError(); }

int CUniteBase::SetResponse(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FillText(response_, L"CUniteBase::SetResponse", format, args);
  va_end(args);
  return n;
}

const wchar_t* CUniteBase::GetResponse() { return getResponse(); }

void CUniteBase::ClearResponse() { clearResponse(); }

// Going through "%s" keeps percent signs in the text from being read as conversions.
int CUniteBase::SetLastErrorText(const std::wstring& text) { return SetLastError(L"%s", text.c_str()); }

int CUniteBase::SetResponseText(const std::wstring& text) { return SetResponse(L"%s", text.c_str()); }
