// The module's shared state: the engine accepted by wkeInitializeEx, GTK
// and WebKit started on the UI thread only when a view first loads a page,
// the views made, and the functions bound for page script.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "wke/WkeTypes.h"

#define WKE_EXPORT extern "C" __attribute__((visibility("default")))

struct WkeStringImpl {
  std::wstring text;
};

// A navigation WebKit was asked about, kept until its document's response
// shows whether it was the top frame's: what asked for it and how.
struct WkeNavigationRecord {
  std::string uri;
  bool userGesture = false;
  wkeNavigationType type = WKE_NAVIGATION_TYPE_OTHER;
};

struct WkeViewImpl {
  // Both null until the view first loads a page: a view that never shows
  // one costs no toolkit and no engine process.
  GtkWidget* window = nullptr;  // the GtkOffscreenWindow
  WebKitWebView* web = nullptr;
  // The view's own: bound functions reach this view's pages through it.
  WebKitUserContentManager* content = nullptr;
  HWND host = nullptr;
  bool newWindows = true;
  bool contextMenu = true;  // the engine's own menu on a right click
  // Whether a user's click or key asked for what a callback is asked about;
  // set only during that call.
  bool userGesture = false;
  std::deque<WkeNavigationRecord> navigations;  // the latest few
  // The host's scripts WebKit has not yet said are done: it runs them with
  // a user's gesture, which the page would otherwise borrow.
  int scriptsRunning = 0;
  // When the host last handed the view a click or a key.
  std::chrono::steady_clock::time_point lastUserInput{};
  // The origin ("scheme://host[:port]") of the page the host last loaded:
  // the only one whose top frame reaches bound functions.
  std::string homeOrigin;
  std::set<std::string> saidOnce;  // refusals already logged for this view
  int width = 0, height = 0;
  int contentWidth = 0, contentHeight = 0;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  int bitmapWidth = 0, bitmapHeight = 0;
  std::wstring cookiePath, storagePath;
  WkeStringImpl url;
  int cursorType = 0;
  bool shift = false, control = false;
  wkeLoadUrlFailCallback onFail = nullptr;
  void* onFailParam = nullptr;
  wkeLoadingFinishCallback onFinish = nullptr;
  void* onFinishParam = nullptr;
  wkeCreateViewCallback onCreate = nullptr;
  void* onCreateParam = nullptr;
  wkePaintUpdatedCallback onPaint = nullptr;
  void* onPaintParam = nullptr;
  wkeLoadUrlBeginCallback onBegin = nullptr;
  void* onBeginParam = nullptr;
  wkeLoadUrlEndCallback onEnd = nullptr;
  void* onEndParam = nullptr;
  wkeURLChangedCallback onUrl = nullptr;
  void* onUrlParam = nullptr;
  wkeNavigationCallback onNavigation = nullptr;
  void* onNavigationParam = nullptr;
  wkeDownloadCallback onDownload = nullptr;
  void* onDownloadParam = nullptr;
};

namespace wke {

// wkeInitializeEx accepted the engine: views can be made.
bool Initialized();
// GTK and WebKit run: started by the first page a view loads, as they cost
// the process its toolkit and spawn the engine's own processes.
bool ToolkitStarted();
// Starts them once on the calling thread (the one that runs the views'
// message loop); false when they cannot start, said once on stderr.
bool StartToolkit();
// Called on entry by every export that calls GTK or WebKit: GLib's sources
// are asked again at the thread's next wait (what the call added there
// wakes nothing).
void EngineCalled();
// How many engine pixels a page's CSS pixel takes: the engine scale once
// high-DPI support is on, else 1.
double PageScale();
// The zoom level that gives a view that scale.
double ViewZoom();
// The context all views share: its storage and cache lie in the program's
// own data and cache folders.
WebKitWebContext* SharedContext();
std::vector<WkeViewImpl*>& LiveViews();
bool IsLiveView(const WkeViewImpl* view);
// A live view whose page exists in WebKit (it has loaded one).
bool IsShownView(const WkeViewImpl* view);

std::string ToUtf8(const wchar_t* text);
std::wstring FromUtf8(const char* text);
// "scheme://host[:port]" of `uri`, lower case, without the scheme's default
// port; "file://" for local files; empty when it cannot be read.
std::string OriginOf(const char* uri);
// `text` fit for one log line: control characters and backslashes escaped,
// cut after `max` bytes.
std::string LogSafe(const char* text, size_t max = 200);
// Logs `line` (one line, already safe) once per view and `key`.
void SayOnce(WkeViewImpl* view, const std::string& key, const std::string& line);

// The module's input method for a new view, and the caret it was told of.
WebKitInputMethodContext* NewInputContext();
wkeRect CaretOf(WebKitWebView* web);

// Script binding, set up on a new view's content manager.
void InstallBindings(WkeViewImpl* view);
// Downloads, navigations and the context menu of a new view, and the
// downloads of the shared context.
void InstallPolicies(WkeViewImpl* view);
void InstallContextPolicies(WebKitWebContext* context);
// Whether a user's click or key asked for `action`. WebKit runs the host's
// scripts as if a user had asked, and lends that to the timers they set:
// only a gesture while no host script runs, within a few seconds of a
// click or key the host handed the view, is the user's.
bool IsUsersGesture(const WkeViewImpl* view, WebKitNavigationAction* action);
// Notes a navigation the view itself starts for its host or for a page's
// window request, with whether a user asked for it.
void RecordNavigation(WkeViewImpl* view, const char* uri, bool userGesture, wkeNavigationType type);

}  // namespace wke
