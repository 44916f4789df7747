/*
 * Carries out one HTTP request at a time on a libcurl easy handle that is kept for the next one.
 * performSafe puts the busy flag around perform, which clears the old state, sets the options in
 * three steps and runs the transfer, stopping at the first step that fails. Meanwhile libcurl
 * calls back through the trampolines into onWrite, which collects the reply in body_, and onDebug.
 * Failures end as last-error text and a false result.
 */
#include "online/CurlHttpBase.h"

#include <strings.h>

#include <algorithm>

#include "base/CodePage.h"
#include "base/DebugStr.h"
#include "base/UrlCoding.h"
#include "http/CurlFailure.h"
#include "http/ThreadConnections.h"
#include "online/CurlHttpGlobal.h"

namespace {

const char kAcceptLine[] =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/*;q=0.8";
const char kUserAgentLine[] =
    "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/69.0.3497.100 Safari/537.36";

size_t WriteTrampoline(char* data, size_t size, size_t count, void* object) {
  return static_cast<CCurlHttpBase*>(object)->onWrite(data, size, count);
}

int DebugTrampoline(CURL*, curl_infotype type, char* data, size_t size, void* object) {
  return static_cast<CCurlHttpBase*>(object)->onDebug(type, data, size);
}

}  // namespace

CCurlHttpBase::CCurlHttpBase() { CCurlHttpBase::reset(); }

CCurlHttpBase::CCurlHttpBase(const std::string& url, const std::string& caFile, int connectTimeoutMs, int timeoutMs,
                             bool verbose) {
  CCurlHttpBase::reset();
  url_ = url;
  caFile_ = caFile;
  connectTimeoutMs_ = connectTimeoutMs;
  timeoutMs_ = timeoutMs;
  verbose_ = verbose;
}

CCurlHttpBase::~CCurlHttpBase() {
  if (headers_) curl_slist_free_all(headers_);
  if (curl_) curl_easy_cleanup(curl_);
}

// Drops the handle and headers and zeroes time-outs, limit and flags, but leaves the URL, CA file,
// proxy and collected body as they are.
void CCurlHttpBase::reset() {
  // A failed initialisation is tried again by the next object; the request
  // still goes ahead and reports what libcurl says.
  CCurlHttpGlobal::init();
  freeHeaders();
  if (curl_) curl_easy_cleanup(curl_);
  curl_ = nullptr;
  connectTimeoutMs_ = 0;
  timeoutMs_ = 0;
  verbose_ = false;
  performing_.store(false);
  succeeded_ = false;
  busy_.store(false);
  bodyLimit_ = 0;
  bodyLimitExceeded_ = false;
}

bool CCurlHttpBase::prepare() {
  clearState();
  return initCurl() && initHeaders();
}

// Inside a running request this goes straight to perform, which refuses it with an error text and
// returns false.
bool CCurlHttpBase::performSafe() {
  // A nested call must not clear the busy flag of the request it runs in.
  if (performing_.load()) return perform();
  setBusy(true);
  const bool result = perform();
  setBusy(false);
  return result;
}

bool CCurlHttpBase::perform() {
  // This check must come before prepare, which clears performing_ and the body the running request
  // is still filling.
  if (performing_.load()) return refuseNested(L"CCurlHttpBase::perform");
  if (!prepare()) return false;
  if (!curSetOptPre() || !curSetOpt() || !curSetOptPost()) return false;
  if (!runTransfer()) return false;
  succeeded_ = true;
  return true;
}

bool CCurlHttpBase::runTransfer() {
  // libcurl may fail without writing to the buffer, and text from an earlier request would then be
  // reported as the detail.
  errorBuffer_[0] = '\0';
  performing_.store(true);
  if (sharesConnections()) curl_connections::CheckKeptConnections();
  const CURLcode code = curl_easy_perform(curl_);
  // libcurl gives this code when the reply is over the limit set by CURLOPT_MAXFILESIZE_LARGE, so
  // onWrite may never have seen a byte of it.
  if (code == CURLE_FILESIZE_EXCEEDED) bodyLimitExceeded_ = true;
  // Called for failed transfers too; its verdict also decides below whether the connection is
  // kept.
  const bool accepted = onPerformEnd(code);
  // A failed or cut-short reply leaves the connection in an unknown state.
  if (sharesConnections())
    curl_connections::SettleConnection(curl_, code == CURLE_OK && accepted && !bodyLimitExceeded_);
  performing_.store(false);
  if (code != CURLE_OK) {
    appendCurlError(code);
    return false;
  }
  return accepted;
}

bool CCurlHttpBase::refuseNested(const wchar_t* method) {
  setLastError(L"request already running,%s", method);
  return false;
}

// Keeps a text set during the transfer, such as the size message from onWrite, and puts libcurl's
// own on a new line after it.
void CCurlHttpBase::appendCurlError(CURLcode code) {
  const std::wstring text = CurlErrorText(code, errorBuffer_);
  const std::wstring earlier = getLastError();
  SetLastErrorText(earlier.empty() ? text : earlier + L"\r\n" + text);
}

bool CCurlHttpBase::cleanup(bool keep) {
  if (keep) return true;
  freeHeaders();
  if (curl_) curl_easy_cleanup(curl_);
  curl_ = nullptr;
  return true;
}

void CCurlHttpBase::setTransportOptions(CURL* curl) const {
  // http and https alone, for the first request as for every redirect: a
  // "file:", "ftp:" or any other address is refused before it is opened.
  SetCurlOption(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // A null proxy lets libcurl still use the proxy environment variables; an empty string would
  // switch them off.
  SetCurlOption(curl, CURLOPT_PROXY, proxy_.empty() ? nullptr : proxy_.c_str());
  // Every HTTPS request checks the peer's chain and its name. A CA file
  // replaces the system's store rather than adding to it.
  SetCurlOption(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  SetCurlOption(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile_.empty()) {
    SetCurlOption(curl, CURLOPT_CAINFO, caFile_.c_str());
    // Without this, a CA directory built into libcurl would still be consulted beside the given
    // file.
    SetCurlOption(curl, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
}

bool CCurlHttpBase::curSetOptPre() {
  try {
    SetCurlOption(curl_, CURLOPT_ERRORBUFFER, errorBuffer_);
    setTransportOptions(curl_);
    if (verbose_) {
      SetCurlOption(curl_, CURLOPT_VERBOSE, 1L);
      SetCurlOption(curl_, CURLOPT_DEBUGFUNCTION, &DebugTrampoline);
      SetCurlOption(curl_, CURLOPT_DEBUGDATA, static_cast<void*>(this));
    } else {
      SetCurlOption(curl_, CURLOPT_VERBOSE, 0L);
      SetCurlOption(curl_, CURLOPT_DEBUGFUNCTION, static_cast<curl_debug_callback>(nullptr));
      SetCurlOption(curl_, CURLOPT_DEBUGDATA, static_cast<void*>(nullptr));
    }
    // libcurl copies string options, so the temporary may end with this statement.
    SetCurlOption(curl_, CURLOPT_URL, NormalizeUrlEncoding(url_).c_str());
    SetCurlOption(curl_, CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
    SetCurlOption(curl_, CURLOPT_WRITEFUNCTION, &WriteTrampoline);
    SetCurlOption(curl_, CURLOPT_WRITEDATA, static_cast<void*>(this));
    // Keeps libcurl from using signals for time-outs, which is unsafe in a program with several
    // threads.
    SetCurlOption(curl_, CURLOPT_NOSIGNAL, 1L);
    // The thread's kept connections; runTransfer closes one a reply leaves
    // in doubt. Without them, each request has a connection of its own.
    CURLSH* share = sharesConnections() ? curl_connections::ThisThreadsShare() : nullptr;
    if (share) SetCurlOption(curl_, CURLOPT_SHARE, share);
    else SetCurlOption(curl_, CURLOPT_FORBID_REUSE, 1L);
    // Zero leaves libcurl's defaults: its own connect time-out here, and no limit on the whole
    // transfer below.
    if (connectTimeoutMs_ != 0) SetCurlOption(curl_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs_));
    if (timeoutMs_ != 0) SetCurlOption(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs_));
    // libcurl stores the pointer and does not copy the list, so headers_ must not be freed before
    // the transfer ends.
    if (headers_) SetCurlOption(curl_, CURLOPT_HTTPHEADER, headers_);
    // Stops a reply whose announced length is too large before its body is read; onWrite counts
    // the bytes of the others.
    if (bodyLimit_ != 0) SetCurlOption(curl_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bodyLimit_));
  } catch (const CurlFailure& failure) {
    SetLastErrorText(CurlErrorText(failure.code(), nullptr));
    return false;
  }
  return true;
}

bool CCurlHttpBase::curSetOpt() { return true; }

CURLcode CCurlHttpBase::FollowRedirects(CURL* curl, const std::string& url, long maxRedirects) {
  const bool secure = url.size() >= 6 && strncasecmp(url.c_str(), "https:", 6) == 0;
  CURLcode code = curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_MAXREDIRS, maxRedirects);
  if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  return code;
}

bool CCurlHttpBase::curSetOptPost() { return true; }

bool CCurlHttpBase::onPerformEnd(CURLcode) { return true; }

bool CCurlHttpBase::freeHeaders() {
  if (headers_) curl_slist_free_all(headers_);
  headers_ = nullptr;
  return true;
}

bool CCurlHttpBase::appendHeader(const std::string& line) {
  // On failure libcurl returns null and leaves the old list intact, so headers_ is replaced only
  // on success and the list can still be freed.
  curl_slist* appended = curl_slist_append(headers_, line.c_str());
  if (!appended) return false;
  headers_ = appended;
  return true;
}

void CCurlHttpBase::clearState() {
  clearLastError();
  // With true this keeps the handle and the header list for the coming request.
  cleanup(true);
  body_.clear();
  performing_.store(false);
  succeeded_ = false;
  bodyLimitExceeded_ = false;
}

bool CCurlHttpBase::initCurl() {
  if (curl_) {
    // Options of the last request (a time-out, a CA file) must not leak
    // into this one; connections and TLS sessions are kept.
    curl_easy_reset(curl_);
    return true;
  }
  curl_ = curl_easy_init();
  if (!curl_) {
    setLastError(L"Error:无法初始化curl,CCurlHttpBase::initCurl");
    return false;
  }
  return true;
}

bool CCurlHttpBase::initHeaders() {
  // The list survives from one request to the next, so the default lines are added only when it is
  // empty; lines appended beforehand therefore take their place.
  if (headers_) return true;
  return appendHeader(kAcceptLine) && appendHeader(kUserAgentLine);
}

int CCurlHttpBase::onDebug(curl_infotype type, const char* data, size_t size) {
  // libcurl's debug data is not NUL-terminated, so the length must be passed along.
  const std::wstring text = AnsiToWStringRet(std::string(data ? data : "", data ? size : 0));
  CDebugStr::traceLine(L"Type:%d,%s", static_cast<int>(type), text.c_str());
  return 0;
}

size_t CCurlHttpBase::onWrite(const char* data, size_t size, size_t count) {
  // Any count other than the bytes offered makes libcurl end the transfer.
  if (!data) return static_cast<size_t>(-1);
  const size_t bytes = size * count;
  // The min keeps the unsigned subtraction from wrapping. With a limit of 1000 and 900 bytes held,
  // a block of 100 still fits and one of 101 is refused whole.
  if (bodyLimit_ != 0 && bytes > bodyLimit_ - std::min(body_.size(), bodyLimit_)) {
    bodyLimitExceeded_ = true;
    SetLastErrorText(L"reply larger than " + std::to_wstring(bodyLimit_) + L" bytes,CCurlHttpBase::onWrite");
    return CURL_WRITEFUNC_ERROR;
  }
  body_.append(data, bytes);
  return bytes;
}
