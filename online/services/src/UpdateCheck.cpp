/*
 * Finds out whether a newer version exists and hands over to the updater. CheckForUpdate drives
 * the steps: FetchUpdateInfo fills an UpdateInfo from the reply, CompareVersions sets it against
 * kProductVersion, a tip asks the user, and BuildUpdaterParameters makes the command line for
 * ShellExecuteW. A step that fails ends the check with false. Failures before the question are
 * shown only when notify is set, those after it regardless.
 */
#include "online/UpdateCheck.h"

#include <cwchar>
#include <map>

#include "base/CmdLineParse.h"
#include "base/CodePage.h"
#include "online/WideFormat.h"
#include "base/JsonReader.h"
#include "base/ProductInfo.h"
#include "controls/CDlgStack.h"
#include "online/CurlHttpQuery.h"
#include "online/UpdateTips.h"
#include "shell/shellapi.h"

namespace {

// The query, keeping the status libcurl saw. The information is a few
// hundred bytes: a reply past the limit is not it, and is not read on until
// the time-out. A provider that moved is followed, a few hops at most,
// never from HTTPS down to HTTP.
class UpdateQuery : public CCurlHttpQuery {
 public:
  explicit UpdateQuery(const std::string& url) : CCurlHttpQuery(url) { setBodyLimit(kUpdateInfoLimitBytes); }
  bool curSetOpt() override { return FollowRedirects(curl_, getUrl(), kUpdateMaxRedirects) == CURLE_OK; }
  bool onPerformEnd(CURLcode code) override {
    // Stays 0 after a failed transfer, so the test for 400 and above does not see the status of an
    // earlier request.
    status = 0;
    if (code == CURLE_OK) curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    return CCurlHttpQuery::onPerformEnd(code);
  }
  long status = 0;
};

void Tip(HWND owner, const std::wstring& text) {
  UpdateTip tip;
  tip.text = text;
  ShowUpdateTip(owner, tip);
}

// The leading digits of a part; 0 for none.
unsigned long long PartValue(const std::wstring& part) {
  // "7-beta" reads as 7 and "rc1" as 0. The unsigned value wraps around on more digits than 64
  // bits hold.
  unsigned long long value = 0;
  for (wchar_t c : part) {
    if (c < L'0' || c > L'9') break;
    value = value * 10 + static_cast<unsigned>(c - L'0');
  }
  return value;
}

// Empty parts are kept: "3..1" gives "3", "" and "1", and an empty text gives one empty part.
std::vector<std::wstring> SplitDots(const std::wstring& text) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find(L'.', start);
    parts.push_back(text.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start));
    if (dot == std::wstring::npos) return parts;
    start = dot + 1;
  }
}

}  // namespace

int CompareVersions(const std::wstring& a, const std::wstring& b) {
  const auto left = SplitDots(a), right = SplitDots(b);
  // Runs to the end of the longer version. "3.10.0" against "3.6.0" is decided at the second part,
  // 10 over 6, while "3.7" and "3.7.0" come out equal.
  for (size_t i = 0; i < left.size() || i < right.size(); ++i) {
    const unsigned long long l = i < left.size() ? PartValue(left[i]) : 0;
    const unsigned long long r = i < right.size() ? PartValue(right[i]) : 0;
    if (l != r) return l < r ? -1 : 1;
  }
  return 0;
}

// Fills info only on success and reason only on failure.
bool FetchUpdateInfo(const std::wstring& url, UpdateInfo& info, std::wstring& reason) {
  if (url.empty() || url == L"none") {
    reason = L"未配置更新地址";
    return false;
  }
  UpdateQuery query(WStringToUtf8Ret(url));
  if (!query.performSafe()) {
    // Asked first, so that the user reads about the size limit and not the transfer error it
    // caused.
    if (query.isBodyLimitExceeded()) {
      reason = L"更新信息超过" + std::to_wstring(kUpdateInfoLimitBytes) + L"字节";
      return false;
    }
    const wchar_t* error = query.getLastError();
    reason = error ? error : L"";
    return false;
  }
  // An error page is a completed transfer to performSafe, so the status needs a test of its own.
  if (query.status >= 400) {
    reason = L"HTTP " + FormatDecimal(static_cast<int>(query.status));
    return false;
  }
  CJsonCppReader reader;
  std::map<std::string, std::string> members;
  // An empty version would compare as 0 and pass for "nothing newer", so it is refused as invalid.
  if (!reader.parse(query.getBody(), members) || !members.count("version") || members["version"].empty()) {
    reason = L"更新信息无效";
    return false;
  }
  info.version = Utf8ToWStringRet(members["version"]);
  // A member missing from the reply is created empty by the map, so ForceUpdate and verinfo are
  // optional.
  info.forceUpdate = Utf8ToWStringRet(members["ForceUpdate"]);
  info.verinfo = Utf8ToWStringRet(members["verinfo"]);
  return true;
}

std::wstring FormatDecimal(int value) { return FormatWString(L"%d", value); }

std::wstring FormatUpdaterError(int code) { return FormatWString(L"Error:无法启动更新器,%d", code); }

std::wstring FormatUpdateInfoError(const std::wstring& reason) {
  return FormatWString(L"Error:无法获取更新信息,%s", reason.c_str());
}

std::wstring BuildUpdaterParameters(const std::wstring& exePath, DWORD pid, const std::wstring& verinfo) {
  CCmdLineParse line;
  line.setValue(L"/appfile", exePath);
  line.setValue(L"/ppid", FormatDecimal(static_cast<int>(pid)));
  line.setValue(L"/verinfo", verinfo);
  std::wstring out;
  line.toCmdLine(out);
  return out;
}

bool CheckForUpdate(HWND owner, bool notify) {
  UpdateInfo info;
  std::wstring reason;
  if (!FetchUpdateInfo(GetUpdateUrlSetting(), info, reason)) {
    if (notify) Tip(ORIEL::CDlgStack::Instance().Top(), FormatUpdateInfoError(reason));
    return false;
  }
  if (CompareVersions(info.version, kProductVersion) <= 0) {
    if (notify) Tip(ORIEL::CDlgStack::Instance().Top(), L"当前已是最新版！");
    return false;
  }
  // "1" forces the update; "0" or an empty text does not.
  const bool forced = PartValue(info.forceUpdate) > 0 && info.forceUpdate[0] != L'-';
  UpdateTip question;
  question.text = L"检测到新版本，是否更新？";
  question.okText = L"更新";
  question.noText = forced ? L"" : L"取消";
  question.closable = !forced;
  const int answer = ShowUpdateTip(ORIEL::CDlgStack::Instance().Top(), question);
  // A forced update goes on whatever the answer, even when the dialog stack recalled the tip.
  // Where no dialog can open, an optional update is answered with kTipNo and ends here.
  if (answer != kTipOk && !forced) return false;

  wchar_t exe[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  // GetModuleFileNameW returns the buffer size when the path was cut off, so a length of MAX_PATH
  // is a failure too.
  if (length == 0 || length >= MAX_PATH) {
    Tip(owner, L"Error:无法本产品路径");
    return false;
  }
  const std::wstring parameters = BuildUpdaterParameters(exe, GetCurrentProcessId(), info.verinfo);
  const auto code =
      reinterpret_cast<intptr_t>(ShellExecuteW(owner, L"open", L"Hovrane.exe", parameters.c_str(), nullptr, SW_SHOW));
  // ShellExecuteW reports success with a value above 32; lower values are error codes.
  if (code > 32) return true;
  Tip(owner, FormatUpdaterError(static_cast<int>(code)));
  return false;
}
