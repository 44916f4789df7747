// The text engine's tests: the engine over a recording host, the keys held
// down (from `HeldKeys`, since these tests have no keyboard) and the
// clipboard.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "richedit/keystate.h"
#include "richedit/textserv.h"
#include "support/ClipboardText.h"
#include "support/RecordingTextHost.h"
#include "win32/user32.h"
#include "win32/windowing.h"

using test_support::RecordingTextHost;

inline std::set<int>& HeldKeys() {
  static std::set<int> keys;
  return keys;
}

inline SHORT HeldKeyState(int vk) { return HeldKeys().count(vk) ? static_cast<SHORT>(0x8000) : 0; }

// Bytes streamed into or out of the engine, read from the front.
struct StreamBuffer {
  std::string bytes;
  size_t read = 0;
};

inline DWORD CALLBACK ReadFromBuffer(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* pcb) {
  auto* b = reinterpret_cast<StreamBuffer*>(cookie);
  const size_t n = std::min<size_t>(static_cast<size_t>(cb), b->bytes.size() - b->read);
  std::memcpy(buffer, b->bytes.data() + b->read, n);
  b->read += n;
  *pcb = static_cast<LONG>(n);
  return 0;
}

inline DWORD CALLBACK WriteToBuffer(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* pcb) {
  reinterpret_cast<StreamBuffer*>(cookie)->bytes.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(cb));
  *pcb = cb;
  return 0;
}

// The engine over a RecordingTextHost, with the messages a test sends most.
class EngineFixture : public ::testing::Test {
 public:
  void SetUp() override { TextServicesSetKeyStateReader(&HeldKeyState); }
  void TearDown() override {
    HeldKeys().clear();
    if (services) services->Release();
    TextServicesSetKeyStateReader(nullptr);
  }

  // Makes the engine after the test has set the host's answers.
  void Start(DWORD bits = TXTBIT_HIDESELECTION | TXTBIT_MULTILINE) {
    host.bits = bits;
    IUnknown* unknown = nullptr;
    ASSERT_EQ(CreateTextServices(nullptr, &host, &unknown), S_OK);
    ASSERT_EQ(unknown->QueryInterface(IID_ITextServices, reinterpret_cast<void**>(&services)), S_OK);
    unknown->Release();
    services->OnTxInPlaceActivate(&host.client);
    Send(EM_SETEVENTMASK, 0, ENM_CHANGE);
  }

  LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0, HRESULT* hr = nullptr) {
    LRESULT result = 0;
    const HRESULT r = services->TxSendMessage(msg, w, l, &result);
    if (hr) *hr = r;
    return result;
  }
  void SetText(const std::wstring& text) { Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())); }
  std::wstring Text() {
    const LRESULT length = Send(WM_GETTEXTLENGTH);
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied = Send(WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<size_t>(copied));
    return buffer;
  }
  std::pair<long, long> Sel() {
    DWORD start = 0, end = 0;
    Send(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {static_cast<long>(start), static_cast<long>(end)};
  }
  void SetSel(long start, long end) { Send(EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end)); }
  // A key with modifiers held (VK_SHIFT, VK_CONTROL).
  HRESULT Key(UINT vk, std::initializer_list<int> mods = {}) {
    for (int m : mods) HeldKeys().insert(m);
    HRESULT hr = S_OK;
    Send(WM_KEYDOWN, vk, 0, &hr);
    for (int m : mods) HeldKeys().erase(m);
    return hr;
  }
  void Type(const std::wstring& text) {
    for (wchar_t ch : text) Send(WM_CHAR, static_cast<WPARAM>(ch), 1);
  }
  static LPARAM Point(int x, int y) { return MAKELPARAM(x, y); }
  // `bytes` streamed in (EM_STREAMIN); what the engine answers.
  LRESULT StreamIn(const std::string& bytes, WPARAM format = SF_RTF) {
    StreamBuffer b{bytes};
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&b), 0, &ReadFromBuffer};
    return Send(EM_STREAMIN, format, reinterpret_cast<LPARAM>(&es));
  }
  // What the engine streams out (EM_STREAMOUT).
  std::string StreamOut(WPARAM format = SF_RTF) {
    StreamBuffer b;
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&b), 0, &WriteToBuffer};
    Send(EM_STREAMOUT, format, reinterpret_cast<LPARAM>(&es));
    return b.bytes;
  }

  RecordingTextHost host;
  ITextServices* services = nullptr;
};

// The clipboard as the engine sees it (in memory: these tests run without a display).
inline void PutClipboard(const std::wstring& text) { ASSERT_TRUE(test_support::SetClipboardText(text)); }

inline std::wstring ReadClipboard() { return test_support::ClipboardText(); }
