// Start and end of the engine. wkeInitializeEx only accepts it: GTK on the
// x11 backend starts on the UI thread when a view first loads a page, with
// GLib's default main context run from that thread's message waits through
// the program's poll hook. A program that never shows a page (its online
// services off) never starts the toolkit nor the engine's processes.
#include "Engine.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "gdi/GdiCairo.h"
#include "win32/poll_hook.h"
// Last: Xlib's macros (Status, None, Bool) would rename the names above.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace {

// GLib's turn in the thread's waits. A wake-up that brings GLib nothing
// (none of its descriptors ready, its time-out not reached, no call into
// the engine since it prepared) leaves it prepared, so the next wait polls
// the same set without asking every source again: the thread wakes for its
// own timers many times a second, and the engine's sources cost more to
// ask than the wake-up itself.
struct GlibLoop {
  GMainContext* context = nullptr;
  int maxPriority = 0;
  bool prepared = false;
  bool ready = false;
  bool engineCalled = false;  // a source may have been added on this thread
  int timeout = -1;
  std::chrono::steady_clock::time_point deadline{};  // of `timeout`
  std::vector<GPollFD> fds;
};

bool g_initialized = false;
bool g_toolkitStarted = false;
bool g_toolkitRefused = false;  // said once; tried again after a shut-down
bool g_highDpi = false;
GlibLoop g_loop;
WebKitWebContext* g_context = nullptr;
std::vector<WkeViewImpl*> g_views;
using SetHookFn = void (*)(const Win32PollHook*);
SetHookFn g_setHook = nullptr;
// GTK's X connection broke: the server is gone. GLib's sources are left
// alone from then on (the dead connection would wake every wait at once).
bool g_displayGone = false;

// GPollFD and pollfd share their layout on Linux, and G_IO_IN is POLLIN.
static_assert(sizeof(GPollFD) == sizeof(pollfd));

int PrepareGlib(void*, pollfd* fds, int capacity, int* timeoutMs) {
  if (g_displayGone) return 0;
  GlibLoop& loop = g_loop;
  const auto now = std::chrono::steady_clock::now();
  // A source added on the owning thread wakes nothing: after a call into the
  // engine the sources are asked again.
  if (!loop.prepared || loop.engineCalled) {
    loop.engineCalled = false;
    loop.ready = g_main_context_prepare(loop.context, &loop.maxPriority);
    loop.fds.resize(8);
    int n;
    while ((n = g_main_context_query(loop.context, loop.maxPriority, &loop.timeout, loop.fds.data(),
                                     static_cast<int>(loop.fds.size()))) > static_cast<int>(loop.fds.size()))
      loop.fds.resize(static_cast<size_t>(n));
    loop.fds.resize(static_cast<size_t>(n));
    loop.deadline = now + std::chrono::milliseconds(loop.timeout < 0 ? 0 : loop.timeout);
    loop.prepared = true;
  }
  const int n = static_cast<int>(loop.fds.size());
  if (n > capacity) return n;
  for (int i = 0; i < n; ++i) fds[i] = pollfd{loop.fds[i].fd, static_cast<short>(loop.fds[i].events), 0};
  int wait = -1;
  if (loop.ready) wait = 0;
  else if (loop.timeout >= 0)
    wait = static_cast<int>(
        std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(loop.deadline - now).count()));
  if (wait >= 0 && (*timeoutMs < 0 || wait < *timeoutMs)) *timeoutMs = wait;
  return n;
}

void DispatchGlib(void*, pollfd* fds, int count) {
  GlibLoop& loop = g_loop;
  if (!loop.prepared || g_displayGone) return;
  const int n = std::min(count, static_cast<int>(loop.fds.size()));
  bool input = false;
  for (int i = 0; i < n; ++i) {
    loop.fds[i].revents = static_cast<gushort>(fds[i].revents);
    input = input || fds[i].revents != 0;
  }
  const bool due = loop.ready || input || loop.engineCalled ||
                   (loop.timeout >= 0 && std::chrono::steady_clock::now() >= loop.deadline);
  if (!due) return;
  loop.prepared = false;
  if (g_main_context_check(loop.context, loop.maxPriority, loop.fds.data(), n)) g_main_context_dispatch(loop.context);
}

// GTK ends the process from inside Xlib when its connection breaks (its
// I/O error handler calls _exit), which would lose a recording in progress
// and everything not yet saved. The process-wide handler goes back to the
// program's, and the loss of GTK's own connection is told to the program
// as the loss of the display, as its own connection's is: the program then
// finishes its work and exits in order.
void ToolkitConnectionLost(Display*, void*) {
  if (g_displayGone) return;
  g_displayGone = true;
  using ReportFn = void (*)(const char*);
  if (auto report = reinterpret_cast<ReportFn>(dlsym(RTLD_DEFAULT, "Win32ReportDisplayLost")))
    report("the web engine's connection");
  else std::fprintf(stderr, "web engine: lost the X connection; the engine stops\n");
}

void KeepTheProcessOnDisplayLoss(XIOErrorHandler programHandler) {
  XSetIOErrorHandler(programHandler);
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display))
    XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), ToolkitConnectionLost, nullptr);
}

// The engine keeps its storage and cache in the program's own folders:
// WebKit would otherwise name them after the process ("quorvale" beside the
// program's "Quorvale", two folders that differ only in case).
constexpr char kProgramFolder[] = "Quorvale";
constexpr char kEngineFolder[] = "webengine";

// The program's folder under `base`, made private: the engine's cache and
// storage hold the pages seen and their cookies, which are no other user's
// business. One made open by an older version is closed, and logged.
void MakeProgramFolderPrivate(const gchar* base) {
  gchar* folder = g_build_filename(base, kProgramFolder, nullptr);
  if (g_mkdir_with_parents(folder, 0700) == 0) {
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0 &&
        ::fchmod(fd, st.st_mode & 0700) == 0)
      std::fprintf(stderr, "web engine: the folder %s was open to other users (mode %03o): made private\n", folder,
                   static_cast<unsigned>(st.st_mode & 0777));
    if (fd >= 0) ::close(fd);
  }
  g_free(folder);
}

WebKitWebContext* NewProgramContext() {
  MakeProgramFolderPrivate(g_get_user_data_dir());
  MakeProgramFolderPrivate(g_get_user_cache_dir());
  gchar* data = g_build_filename(g_get_user_data_dir(), kProgramFolder, kEngineFolder, nullptr);
  gchar* cache = g_build_filename(g_get_user_cache_dir(), kProgramFolder, kEngineFolder, nullptr);
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  g_free(data);
  g_free(cache);
  return context;
}

}  // namespace

namespace wke {

bool Initialized() { return g_initialized; }
bool ToolkitStarted() { return g_toolkitStarted; }

bool StartToolkit() {
  if (g_toolkitStarted) return true;
  if (!g_initialized || g_toolkitRefused) return false;
  g_toolkitRefused = true;  // until every step below has passed
  gdk_set_allowed_backends("x11");
  // The program set its character-type locale at its start; GTK would set
  // every category (numbers too) for the whole process.
  gtk_disable_setlocale();
  // The handler in place before GTK replaces it with one that exits.
  const XIOErrorHandler programHandler = XSetIOErrorHandler(nullptr);
  XSetIOErrorHandler(programHandler);
  const bool opened = gtk_init_check(nullptr, nullptr);
  KeepTheProcessOnDisplayLoss(programHandler);
  if (!opened) {
    std::fprintf(stderr, "web engine: GTK could not open the display; pages stay empty\n");
    return false;
  }
  g_loop.context = g_main_context_default();
  if (!g_main_context_acquire(g_loop.context)) {
    std::fprintf(stderr, "web engine: GLib's main context belongs to another thread; pages stay empty\n");
    return false;
  }
  g_context = NewProgramContext();
  wke::InstallContextPolicies(g_context);
  const Win32PollHook hook{&PrepareGlib, &DispatchGlib, nullptr};
  g_setHook(&hook);
  g_toolkitRefused = false;
  g_toolkitStarted = true;
  return true;
}

void EngineCalled() { g_loop.engineCalled = true; }

double PageScale() {
  if (!g_highDpi) return 1.0;
  return (GdiScreenDpi() * 100 / 96) / 100.0;
}

// WebKit already scales pages by GTK's font resolution (Xft.dpi): the zoom
// level makes up only the rest.
double ViewZoom() {
  double own = gdk_screen_get_resolution(gdk_screen_get_default());
  if (own <= 0) own = 96.0;
  return PageScale() / (own / 96.0);
}

WebKitWebContext* SharedContext() { return g_context; }
std::vector<WkeViewImpl*>& LiveViews() { return g_views; }
bool IsLiveView(const WkeViewImpl* view) {
  return view && std::find(g_views.begin(), g_views.end(), view) != g_views.end();
}
bool IsShownView(const WkeViewImpl* view) { return IsLiveView(view) && view->web; }

std::string ToUtf8(const wchar_t* text) {
  if (!text) return {};
  std::string out;
  for (; *text; ++text) {
    char buf[6];
    const int n = g_unichar_to_utf8(static_cast<gunichar>(*text), buf);
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::wstring FromUtf8(const char* text) {
  std::wstring out;
  if (!text) return out;
  for (const char* p = text; *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char_validated(p, -1);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) break;
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

std::string OriginOf(const char* uri) {
  if (!uri) return {};
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return {};
  gchar* scheme = g_ascii_strdown(g_uri_get_scheme(parsed), -1);
  const char* rawHost = g_uri_get_host(parsed);
  gchar* host = g_ascii_strdown(rawHost ? rawHost : "", -1);
  int port = g_uri_get_port(parsed);
  const std::string s(scheme);
  if ((s == "http" && port == 80) || (s == "https" && port == 443)) port = -1;
  std::string origin = s + "://" + host;
  if (port > 0) origin += ":" + std::to_string(port);
  g_free(scheme);
  g_free(host);
  g_uri_unref(parsed);
  return origin;
}

std::string LogSafe(const char* text, size_t max) {
  std::string out;
  if (!text) return out;
  size_t i = 0;
  // Cut at a character's start, never inside one.
  for (; text[i] && (out.size() < max || (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') out += "\\\\";
    else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else out += static_cast<char>(c);
  }
  if (text[i]) out += "...";
  return out;
}

void SayOnce(WkeViewImpl* view, const std::string& key, const std::string& line) {
  if (!view->saidOnce.insert(key).second) return;
  std::fprintf(stderr, "web engine: %s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace wke

WKE_EXPORT void wkeInitializeEx(const void*) {
  if (g_initialized) return;
  g_setHook = reinterpret_cast<SetHookFn>(dlsym(RTLD_DEFAULT, "Win32SetThreadPollHook"));
  if (!g_setHook) {
    std::fprintf(stderr, "web engine: the program offers no message-loop hook; the engine stays off\n");
    return;
  }
  // Refused now, as GTK would refuse it later, when there is no display to
  // name: the program then runs without views rather than with empty ones.
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "web engine: no display is named (DISPLAY); the engine stays off\n");
    return;
  }
  g_initialized = true;
}

WKE_EXPORT bool wkeIsInitialize() { return g_initialized; }

WKE_EXPORT void wkeEnableHighDPISupport() {
  wke::EngineCalled();
  g_highDpi = true;
  for (WkeViewImpl* view : g_views)
    if (view->web) webkit_web_view_set_zoom_level(view->web, wke::ViewZoom());
}

WKE_EXPORT void wkeDestroyWebView(wkeWebView view);

WKE_EXPORT void wkeShutdown() {
  if (!g_initialized) return;
  while (!g_views.empty()) wkeDestroyWebView(g_views.back());
  if (g_toolkitStarted) {
    g_setHook(nullptr);
    g_main_context_release(g_loop.context);
    g_loop = GlibLoop{};
    g_clear_object(&g_context);
  }
  g_toolkitStarted = false;
  g_toolkitRefused = false;
  g_initialized = false;
}
