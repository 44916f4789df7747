// The advertising manager. There is no advertising service behind it: it
// keeps the observer the program registers, logs each click the page
// reports, and answers the click with the status of its first text, which
// the program shows in the page.
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>

#include "online/AdvertiseMgr.h"

namespace palvane {
namespace {

std::string ToUtf8(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) {
    const auto c = static_cast<char32_t>(*text);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A page's text for the log: one line whatever it holds (line ends and
// other control, bidirectional or separator characters escaped, as are the
// backslash and the brackets around each text), cut after kLoggedText
// characters with the number left out.
constexpr size_t kLoggedText = 256;

std::string LogSafe(const wchar_t* text) {
  std::wstring out;
  size_t i = 0;
  for (; text && text[i] && i < kLoggedText; ++i) {
    const wchar_t c = text[i];
    const bool escaped = c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == L'\\' || c == L'[' || c == L']' ||
                         (c >= 0x200E && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    if (!escaped) {
      out += c;
      continue;
    }
    wchar_t hex[12];
    std::swprintf(hex, 12, L"\\u%04x", static_cast<unsigned>(c));
    out += hex;
  }
  size_t left = 0;
  while (text && text[i + left]) ++left;
  if (left) out += L"...(" + std::to_wstring(left) + L" more)";
  return ToUtf8(out.c_str());
}

class AdvertiseManager final : public IBLLAdvertiseMgr {
 public:
  void ReportClick(const wchar_t* first, const wchar_t* second, const wchar_t* third) override {
    std::fprintf(stderr, "Palvane: click [%s] [%s] [%s]\n", LogSafe(first).c_str(), LogSafe(second).c_str(),
                 LogSafe(third).c_str());
    std::fflush(stderr);
    const std::wstring status = first ? first : L"";
    if (observer_) observer_->adStatus(status.c_str());
  }
  void RegisterObserver(IBLLAdvertiseMgrInterface* observer) override { observer_ = observer; }

 private:
  IBLLAdvertiseMgrInterface* observer_ = nullptr;
};

std::mutex g_lock;
AdvertiseManager* g_manager = nullptr;

}  // namespace
}  // namespace palvane

extern "C" __attribute__((visibility("default"))) IBLLAdvertiseMgr* getBLLAdvertiseMgrDLL() {
  std::lock_guard<std::mutex> guard(palvane::g_lock);
  if (!palvane::g_manager) palvane::g_manager = new palvane::AdvertiseManager();
  return palvane::g_manager;
}

extern "C" __attribute__((visibility("default"))) void releaseBLLAdvertiseMgrDLL() {
  std::lock_guard<std::mutex> guard(palvane::g_lock);
  std::fprintf(stderr, "Palvane: released\n");
  std::fflush(stderr);
  delete palvane::g_manager;
  palvane::g_manager = nullptr;
}
