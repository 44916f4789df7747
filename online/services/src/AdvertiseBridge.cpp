/*
 * Connects an optional advertising module with a web view in both directions. A status from the
 * manager enters at adStatus, becomes an escaped script in a record, and crosses to the host
 * window by WM_COPYDATA, where RunAdStatusCopyData runs it in the view. A click starts in the
 * page, enters at OnJsAdClick, has to pass Accepts, and then reaches the panel and the manager in
 * that order. The engine binding and g_boundBridge are shared by the whole process, so the bridge
 * bound last gets the clicks.
 */
#include "online/AdvertiseBridge.h"

#include <algorithm>
#include <chrono>
#include <cwchar>

#include "base/ProductInfo.h"
#include "controls/SWkeWebkit.h"
#include "controls/WkeApi.h"
#include "online/WideFormat.h"

namespace {

void Log(const std::wstring& text) { OutputDebugStringW((text + L"\n").c_str()); }

// The bridge the page's adClick calls now: the engine's binding is global.
CBLLAdvertiseUI* g_boundBridge = nullptr;

void BindAdClickTo(CBLLAdvertiseUI* bridge) {
  if (WKE_HAS(wkeJsBindFunction)) WKE_API(wkeJsBindFunction)("adClick", &OnJsAdClick, bridge, 1);
  g_boundBridge = bridge;
}

}  // namespace

CBLLAdvertiseMgrLoader::CBLLAdvertiseMgrLoader() : CBLLAdvertiseMgrLoader(PALVANE_MODULE_PATH) {}

// The members are set only after both exports were found. A non-null m_module therefore means that
// m_get and m_release can be called, which the destructor relies on.
CBLLAdvertiseMgrLoader::CBLLAdvertiseMgrLoader(const std::wstring& modulePath) {
  HMODULE module = LoadLibraryW(modulePath.c_str());
  if (!module) {
    const wchar_t* why = Win32ModuleLoadError();
    Log(std::wstring(L"错误:无法加载Palvane模块,请重新安装程序 (") + (why ? why : L"") + L")");
    return;
  }
  auto get = reinterpret_cast<GetBLLAdvertiseMgrDLLFn>(GetProcAddress(module, PALVANE_GET_EXPORT));
  auto release =
      get ? reinterpret_cast<ReleaseBLLAdvertiseMgrDLLFn>(GetProcAddress(module, PALVANE_RELEASE_EXPORT)) : nullptr;
  if (!get || !release) {
    Log(L"错误:无法获取Palvane模块的函数,请重新安装程序");
    // Freed here because the destructor frees only a module that was stored in m_module.
    FreeLibrary(module);
    return;
  }
  m_module = module;
  m_get = get;
  m_release = release;
}

CBLLAdvertiseMgrLoader::~CBLLAdvertiseMgrLoader() {
  if (!m_module) return;
  // The release function lives inside the module, so it has to run before FreeLibrary unmaps its
  // code.
  m_release();
  FreeLibrary(m_module);
  m_module = nullptr;
  m_get = nullptr;
  m_release = nullptr;
}

IBLLAdvertiseMgr* CBLLAdvertiseMgrLoader::GetManager() { return m_get ? m_get() : nullptr; }

CBLLAdvertiseUI::CBLLAdvertiseUI(ORIEL::SWkeWebkit* web) : CBLLAdvertiseUI(PALVANE_MODULE_PATH, web) {}

CBLLAdvertiseUI::CBLLAdvertiseUI(const std::wstring& modulePath, ORIEL::SWkeWebkit* web)
    : m_web(web), m_loader(modulePath) {
  m_manager = m_loader.GetManager();
  // The manager may report a status from here on, before SetHostWindow was called; adStatus drops
  // such a text.
  if (m_manager) m_manager->RegisterObserver(this);
}

// Unbinds only when this bridge is the bound one, so the end of an older bridge does not cut off a
// newer one.
CBLLAdvertiseUI::~CBLLAdvertiseUI() {
  // A click after the bridge is gone finds no bridge rather than a dead one.
  if (g_boundBridge == this) BindAdClickTo(nullptr);
}

void CBLLAdvertiseUI::adStatus(const wchar_t* text) {
  if (!m_host) return;  // before the panel exists: dropped
  // Without the escaping a quote in the text would end the script's string early: it's becomes
  // adStatus('it\'s').
  const std::wstring script = FormatWString(L"adStatus('%s')", EscapeJsString(text ? text : L"").c_str());
  AdStatusRecord record = MakeAdStatusRecord(script.c_str());
  COPYDATASTRUCT data{0, static_cast<DWORD>(sizeof record), &record};
  // SendMessageW returns after the receiver has handled the message, so the record and data on
  // this stack frame outlive their use. A posted message would not allow that.
  SendMessageW(m_host, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

bool CBLLAdvertiseUI::BindAdClick() {
  BindAdClickTo(this);
  return true;
}

bool CBLLAdvertiseUI::Accepts(jsExecState es, const std::wstring (&args)[3]) {
  // Only the panel's own page: the engine answers only the top frame of
  // the address the view loaded, and this bridge only its own view.
  const wkeWebView caller = WKE_HAS(jsGetWebView) ? WKE_API(jsGetWebView)(es) : nullptr;
  // When the engine lacks jsGetWebView the caller is null and the click is refused.
  if (!m_web || !caller || caller != m_web->GetWebView()) {
    DropOnce(kDropOtherView, L"another view");
    return false;
  }
  for (const std::wstring& text : args)
    if (text.size() > kMaxClickText) {
      DropOnce(kDropLength, L"a text longer than the bridge takes");
      return false;
    }
  // A few clicks in a row, then about one a second: a page calling in a
  // loop (or answering each status with a click) is held to that.
  const auto now = std::chrono::steady_clock::now();
  // A default time point marks the first call, which starts with the full 5 tokens. Five clicks at
  // once bring them to about 0 and the sixth is dropped; roughly a second later one more passes.
  if (m_lastClick != std::chrono::steady_clock::time_point{}) {
    const double seconds = std::chrono::duration<double>(now - m_lastClick).count();
    m_clickTokens = std::min(kClickBurst, m_clickTokens + seconds * kClicksPerSecond);
  }
  // Moved on for a dropped click too, otherwise the same elapsed time would be credited again at
  // the next call.
  m_lastClick = now;
  if (m_clickTokens < 1.0) {
    DropOnce(kDropRate, L"more clicks than the bridge takes in a row");
    return false;
  }
  m_clickTokens -= 1.0;
  return true;
}

void CBLLAdvertiseUI::DropOnce(unsigned reason, const wchar_t* why) {
  // Each reason is one bit of m_dropsSaid, so one that was already logged does not silence the
  // others.
  if (m_dropsSaid & reason) return;
  m_dropsSaid |= reason;
  Log(std::wstring(L"advertising bridge: dropped adClick calls from ") + why + L" (said once)");
}

jsValue OnJsAdClick(jsExecState es, void* param) {
  auto* bridge = static_cast<CBLLAdvertiseUI*>(param);
  const jsValue undefined = WKE_HAS(jsUndefined) ? WKE_API(jsUndefined)() : 0;
  // The bridge's destructor rebinds adClick with a null parameter, which ends here.
  if (!bridge) return undefined;
  std::wstring args[3];
  const int count = WKE_HAS(jsArgCount) ? WKE_API(jsArgCount)(es) : 0;
  // Arguments the page left out stay empty and those past the third are ignored.
  for (int i = 0; i < 3 && i < count; ++i) {
    const wchar_t* text = WKE_API(jsToStringW)(es, WKE_API(jsArg)(es, i));
    args[i] = text ? text : L"";
  }
  if (!bridge->Accepts(es, args)) return undefined;
  if (IBLLAdvertiseUI* ui = bridge->GetAdUI()) ui->BeforeAdClick(bridge);
  if (!args[0].empty() && bridge->GetManager())
    bridge->GetManager()->ReportClick(args[0].c_str(), args[1].c_str(), args[2].c_str());
  return undefined;
}

std::wstring EscapeJsString(const std::wstring& text) {
  std::wstring out;
  // One pass over the input, so the backslashes added here are not escaped a second time.
  for (wchar_t c : text) {
    switch (c) {
      case L'\\': out += L"\\\\"; break;
      case L'\'': out += L"\\'"; break;
      case L'"': out += L"\\\""; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      case 0x2028: out += L"\\u2028"; break;
      case 0x2029: out += L"\\u2029"; break;
      default:
        // \x takes exactly two hex digits, hence the padding: a tab becomes \x09.
        if (c < 0x20) out += FormatWString(L"\\x%02x", static_cast<int>(c));
        else out += c;
    }
  }
  return out;
}

bool InitAdPanel(CBLLAdvertiseUI& bridge, ORIEL::SWkeWebkit* web, HWND host, IBLLAdvertiseUI* ui) {
  bool loading = false;
  if (web) {
    const std::wstring service = GetServiceUrlSetting();
    if (GetAdEnabledSetting() && !service.empty() && bridge.GetManager()) {
      // Joined without a separator, so the setting has to end in a slash.
      const std::wstring url = service + L"Index/advertising?";
      loading = web->ApplyAttribute(SStringW(L"url"), SStringW(url.c_str()), FALSE) == S_OK;
    }
    // No empty panel: without a page the view is not shown.
    web->SetVisible(loading ? TRUE : FALSE, TRUE);
  }
  bridge.SetWebView(web);
  bridge.SetHostWindow(host);
  bridge.SetAdUI(ui);
  // Bound last, so that the first click finds the view and the panel already set. With a null view
  // Accepts refuses every click.
  bridge.BindAdClick();
  return loading;
}

LRESULT RunAdStatusCopyData(ORIEL::SWkeWebkit* web, const COPYDATASTRUCT* data) {
  const wchar_t* script = ReadAdStatusScript(data);
  if (script && web && web->GetWebView() && WKE_HAS(wkeRunJSW)) WKE_API(wkeRunJSW)(web->GetWebView(), script);
  return 0;
}
