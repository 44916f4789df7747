// Views: a WebKitWebView in a GtkOffscreenWindow, its pixels copied into a
// memory DC of the program's GDI on every damage, loads and their
// callbacks. A view is made without the toolkit and holds its size, cookie
// file and callbacks until its first page: only then are GTK, WebKit and
// the view's widgets made.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Engine.h"
#include "gdi/GdiCairo.h"
#include "gdi/gdi.h"

namespace {

// The DC's first bitmap is selected back before the delete, because GDI does not delete a bitmap
// that is still selected into a DC. The DC itself stays, ready for the next bitmap.
void ReleaseBitmap(WkeViewImpl* v) {
  if (v->dc && v->oldBitmap) SelectObject(v->dc, v->oldBitmap);
  if (v->bitmap) DeleteObject(v->bitmap);
  v->bitmap = nullptr;
  v->oldBitmap = nullptr;
  v->bitmapWidth = v->bitmapHeight = 0;
}

// A 32-bit top-down DIB of the view's size, selected into the view's DC.
void EnsureBitmap(WkeViewImpl* v, int width, int height) {
  // Made once and kept until wkeDestroyWebView, so a handle the host took from wkeGetViewDC
  // survives a resize; only the bitmap inside it changes.
  if (!v->dc) v->dc = CreateCompatibleDC(nullptr);
  if (v->bitmap && v->bitmapWidth == width && v->bitmapHeight == height) return;
  ReleaseBitmap(v);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = std::max(width, 1);
  // A negative height makes the rows run from the top down: a height of 300 is passed as -300, and
  // row 0 is then the top line, as in a cairo surface.
  info.bmiHeader.biHeight = -std::max(height, 1);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  v->bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // The sizes are still 0 and the bitmap null here, so the next call tries again, and OnDamage
  // paints nothing meanwhile.
  if (!v->bitmap) return;
  v->oldBitmap = SelectObject(v->dc, v->bitmap);
  v->bitmapWidth = width;
  v->bitmapHeight = height;
}

// Reads the page's scroll size into the view, for wkeContentsWidth/Height.
void RefreshContentSize(WkeViewImpl* v) {
  // The script runs asynchronously: this call returns at once, and the old sizes stand until the
  // answer reaches the callback from the main loop.
  webkit_web_view_evaluate_javascript(
      v->web, "[document.documentElement.scrollWidth, document.documentElement.scrollHeight].join(',')", -1, nullptr,
      nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* view = static_cast<WkeViewImpl*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (!value) return;
        // The view may have been destroyed while the script ran, so the raw pointer is looked up
        // among the live views before it is used.
        if (wke::IsLiveView(view) && jsc_value_is_string(value)) {
          gchar* text = jsc_value_to_string(value);
          int w = 0, h = 0;
          if (std::sscanf(text, "%d,%d", &w, &h) == 2) {
            const double zoom = wke::PageScale();
            // Page units become the host's pixels, with the fraction cut off: "333,2400" at a
            // scale of 1.25 gives 416 and 3000.
            view->contentWidth = static_cast<int>(w * zoom);
            view->contentHeight = static_cast<int>(h * zoom);
          }
          g_free(text);
        }
        g_object_unref(value);
      },
      v);
}

// Copies just the damaged rectangle from the offscreen window into the bitmap, then hands the host
// the DC with that same rectangle. The bitmap is matched to the view's size first, as this may be
// its first use.
gboolean OnDamage(GtkWidget* window, GdkEventExpose* event, gpointer data) {
  auto* v = static_cast<WkeViewImpl*>(data);
  cairo_surface_t* source = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(window));
  if (!source) return FALSE;
  EnsureBitmap(v, v->width, v->height);
  cairo_surface_t* target = v->bitmap ? GdiSurfaceOfBitmap(v->bitmap) : nullptr;
  if (!target) return FALSE;
  cairo_t* cr = cairo_create(target);
  // SOURCE replaces the old pixels, alpha included. The default operator would blend translucent
  // parts of the page over what was painted there before.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, source, 0, 0);
  gdk_cairo_rectangle(cr, &event->area);
  cairo_fill(cr);
  cairo_destroy(cr);
  // cairo may hold drawing back, so it is flushed before the host reads the pixels through the DC.
  cairo_surface_flush(target);
  if (v->onPaint)
    v->onPaint(v, v->onPaintParam, v->dc, event->area.x, event->area.y, event->area.width, event->area.height);
  return FALSE;
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* v = static_cast<WkeViewImpl*>(data);
  // The signal also comes for the started, redirected and committed stages, which the host is not
  // told of.
  if (event != WEBKIT_LOAD_FINISHED) return;
  RefreshContentSize(v);
  if (v->onFinish) v->onFinish(v, v->onFinishParam, &v->url, WKE_LOADING_SUCCEEDED, nullptr);
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer data) {
  auto* v = static_cast<WkeViewImpl*>(data);
  if (v->onFail) v->onFail(v, v->onFailParam, uri, nullptr);
  return FALSE;  // WebKit still ends the load, which reports its finish
}

void OnUriChanged(WebKitWebView* web, GParamSpec*, gpointer data) {
  auto* v = static_cast<WkeViewImpl*>(data);
  v->url.text = wke::FromUtf8(webkit_web_view_get_uri(web));
  // The host receives a pointer to the view's own string, so its text changes with the next
  // address.
  if (v->onUrl) v->onUrl(v, v->onUrlParam, &v->url);
}

GtkWidget* OnCreate(WebKitWebView* web, WebKitNavigationAction* action, gpointer data) {
  auto* v = static_cast<WkeViewImpl*>(data);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return nullptr;
  WkeStringImpl target{wke::FromUtf8(uri)};
  const bool userGesture = wke::IsUsersGesture(v, action);
  // The flag holds the answer only while the host's callback runs; it is cleared right after.
  v->userGesture = userGesture;
  // Without a callback the setting decides: with newWindows off the view itself is chosen and the
  // link opens in place, with it on null is chosen and nothing opens. If the callback returns some
  // other view, the address is not loaded there either.
  wkeWebView chosen = v->onCreate ? v->onCreate(v, v->onCreateParam, WKE_NAVIGATION_TYPE_LINKCLICK, &target, nullptr)
                                  : (v->newWindows ? nullptr : v);
  v->userGesture = false;
  // New windows are not made: the page that asked navigates in place when
  // its own view is chosen, and nothing opens otherwise.
  if (chosen == v && wke::IsLiveView(v)) {
    wke::RecordNavigation(v, uri, userGesture, WKE_NAVIGATION_TYPE_LINKCLICK);
    webkit_web_view_load_uri(web, uri);
  }
  return nullptr;
}

void OnResourceStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request, gpointer data) {
  auto* v = static_cast<WkeViewImpl*>(data);
  const char* uri = webkit_uri_request_get_uri(request);
  if (v->onBegin) v->onBegin(v, v->onBeginParam, uri, nullptr);
  // The finish handler is connected only if onEnd is set when the resource starts, so a callback
  // set later hears only of resources started after it.
  if (!v->onEnd) return;
  g_signal_connect(resource, "finished", G_CALLBACK(+[](WebKitWebResource* res, gpointer viewData) {
                     auto* view = static_cast<WkeViewImpl*>(viewData);
                     // wkeDestroyWebView disconnects handlers from the widgets and the content
                     // manager but not from resources, so this one can still run after the view is
                     // gone. The callback may also have been cleared since.
                     if (!wke::IsLiveView(view) || !view->onEnd) return;
                     view->onEnd(view, view->onEndParam, webkit_web_resource_get_uri(res), nullptr, nullptr, 0);
                   }),
                   v);
}

void OnMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
  auto* v = static_cast<WkeViewImpl*>(data);
  // The link test comes first, so a link inside editable text gives 2, not 3.
  if (webkit_hit_test_result_context_is_link(hit)) v->cursorType = 2;
  else if (webkit_hit_test_result_context_is_editable(hit)) v->cursorType = 3;
  else v->cursorType = 0;
}

// Where the view's cookies are kept: a file in a folder that may not exist
// yet.
void ApplyCookieJar(WkeViewImpl* v) {
  const std::string file = wke::ToUtf8(v->cookiePath.c_str());
  gchar* folder = g_path_get_dirname(file.c_str());
  if (g_mkdir_with_parents(folder, 0700) != 0)
    std::fprintf(stderr, "web engine: cannot make the cookie folder %s: %s\n", folder, g_strerror(errno));
  g_free(folder);
  WebKitWebContext* context = webkit_web_view_get_context(v->web);
  // The cookie manager belongs to the web context and not to the view, so the file set here
  // applies to every view that uses the same context.
  WebKitCookieManager* cookies = webkit_web_context_get_cookie_manager(context);
  webkit_cookie_manager_set_persistent_storage(cookies, file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

// The view's widgets, made at its first page with what it was told before.
bool MakeWidgets(WkeViewImpl* v) {
  // A set web pointer marks the widgets as made, so later pages pass straight through. If the
  // toolkit does not start, nothing has been made and the next page tries again.
  if (v->web) return true;
  if (!wke::StartToolkit()) return false;
  v->window = gtk_offscreen_window_new();
  v->content = webkit_user_content_manager_new();
  wke::InstallBindings(v);
  // The context and the content manager can only be given at construction, which is why both are
  // ready before this line.
  v->web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", wke::SharedContext(),
                                        "user-content-manager", v->content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(v->web);
  // No GPU here: the offscreen window is drawn by software into its surface.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_web_view_set_zoom_level(v->web, wke::ViewZoom());
  WebKitInputMethodContext* input = wke::NewInputContext();
  webkit_web_view_set_input_method_context(v->web, input);
  // Drops the local reference; the web view holds its own.
  g_object_unref(input);
  gtk_container_add(GTK_CONTAINER(v->window), GTK_WIDGET(v->web));
  gtk_window_set_default_size(GTK_WINDOW(v->window), v->width, v->height);
  gtk_widget_set_size_request(GTK_WIDGET(v->web), v->width, v->height);
  // The handlers get the view as a raw pointer. That pointer is also the key by which
  // wkeDestroyWebView disconnects them, so a handler connected with other data would outlive the
  // view.
  g_signal_connect(v->window, "damage-event", G_CALLBACK(OnDamage), v);
  g_signal_connect(v->web, "load-changed", G_CALLBACK(OnLoadChanged), v);
  g_signal_connect(v->web, "load-failed", G_CALLBACK(OnLoadFailed), v);
  g_signal_connect(v->web, "notify::uri", G_CALLBACK(OnUriChanged), v);
  g_signal_connect(v->web, "create", G_CALLBACK(OnCreate), v);
  g_signal_connect(v->web, "mouse-target-changed", G_CALLBACK(OnMouseTarget), v);
  wke::InstallPolicies(v);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  g_signal_connect(v->web, "resource-load-started", G_CALLBACK(OnResourceStarted), v);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_widget_show_all(v->window);
  // Needs the web view, whose context it asks for, and comes before wkeLoadURLW starts the first
  // load.
  if (!v->cookiePath.empty()) ApplyCookieJar(v);
  return true;
}

}  // namespace

WKE_EXPORT wkeWebView wkeCreateWebView() {
  wke::EngineCalled();
  if (!wke::Initialized()) return nullptr;
  auto* v = new WkeViewImpl;
  v->width = 1;
  v->height = 1;
  wke::LiveViews().push_back(v);
  return v;
}

// The view leaves the live list first, so script answers and resource signals that arrive later
// find it gone. Handlers are disconnected before the window is destroyed, which takes the web view
// with it, so teardown signals do not reach the view.
WKE_EXPORT void wkeDestroyWebView(wkeWebView v) {
  wke::EngineCalled();
  if (!wke::IsLiveView(v)) return;
  auto& views = wke::LiveViews();
  views.erase(std::find(views.begin(), views.end(), v));
  if (v->web) {
    g_signal_handlers_disconnect_by_data(v->web, v);
    g_signal_handlers_disconnect_by_data(v->window, v);
    g_signal_handlers_disconnect_by_data(v->content, v);
    gtk_widget_destroy(v->window);
    g_clear_object(&v->content);
  }
  // Must come before DeleteDC, since it selects the old bitmap back into the DC.
  ReleaseBitmap(v);
  if (v->dc) DeleteDC(v->dc);
  delete v;
}

WKE_EXPORT void wkeSetHandle(wkeWebView v, HWND hwnd) {
  wke::EngineCalled();
  if (wke::IsLiveView(v)) v->host = hwnd;
}

WKE_EXPORT void wkeSetNavigationToNewWindowEnable(wkeWebView v, bool enable) {
  wke::EngineCalled();
  if (wke::IsLiveView(v)) v->newWindows = enable;
}

WKE_EXPORT void wkeResize(wkeWebView v, int width, int height) {
  wke::EngineCalled();
  if (!wke::IsLiveView(v)) return;
  // Sizes are kept at 1 or more: a resize to 0 x -5 gives 1 x 1.
  v->width = std::max(width, 1);
  v->height = std::max(height, 1);
  if (v->web) {
    gtk_window_resize(GTK_WINDOW(v->window), v->width, v->height);
    gtk_widget_set_size_request(GTK_WIDGET(v->web), v->width, v->height);
  }
  // The DC gets a bitmap of the new size at once; the page's pixels follow with the next damage.
  EnsureBitmap(v, v->width, v->height);
}

WKE_EXPORT HDC wkeGetViewDC(wkeWebView v) {
  wke::EngineCalled();
  if (!wke::IsLiveView(v)) return nullptr;
  EnsureBitmap(v, v->width, v->height);
  // The DC stays the view's and is deleted with it, so the host must not delete it.
  return v->dc;
}

WKE_EXPORT void wkeLoadURLW(wkeWebView v, const wchar_t* url) {
  wke::EngineCalled();
  if (!wke::IsLiveView(v) || !url) return;
  const std::string address = wke::ToUtf8(url);
  if (!MakeWidgets(v)) {
    // No toolkit to show it with (the reason is on stderr): the load fails
    // as a load does, so the host hears of it.
    v->url.text = url;
    if (v->onFail) v->onFail(v, v->onFailParam, address.c_str(), nullptr);
    if (v->onFinish) v->onFinish(v, v->onFinishParam, &v->url, WKE_LOADING_FAILED, nullptr);
    return;
  }
  // Set by the host's own loads; the in-place load in OnCreate leaves it unchanged.
  v->homeOrigin = wke::OriginOf(address.c_str());
  webkit_web_view_load_uri(v->web, address.c_str());
}

WKE_EXPORT void wkeSetCookieJarFullPath(wkeWebView v, const wchar_t* path) {
  wke::EngineCalled();
  // An unchanged path returns early, so the cookie storage is not attached a second time.
  if (!wke::IsLiveView(v) || !path || v->cookiePath == path) return;
  v->cookiePath = path;
  // Before the first page the path is only stored, and MakeWidgets applies it.
  if (v->web) ApplyCookieJar(v);
}

// Recorded only: WebKit keeps its local storage under its own data folder.
WKE_EXPORT void wkeSetLocalStorageFullPath(wkeWebView v, const wchar_t* path) {
  if (wke::IsLiveView(v) && path) v->storagePath = path;
}

// The pointer leads into the string object and holds only until its text changes or it is
// destroyed.
WKE_EXPORT const wchar_t* wkeToStringW(const wkeString s) { return s ? s->text.c_str() : L""; }

// Gives the last size measured after a finished load, already scaled by RefreshContentSize.
WKE_EXPORT int wkeContentsWidth(wkeWebView v) { return wke::IsLiveView(v) ? v->contentWidth : 0; }
WKE_EXPORT int wkeContentsHeight(wkeWebView v) { return wke::IsLiveView(v) ? v->contentHeight : 0; }

// Each callback field needs a partner named with Param: wkeOnPaintUpdated fills onPaint and
// onPaintParam. Passing null turns a callback off, as the handlers test the field each time they
// run; that also lets the host set callbacks before the first page.
#define WKE_CALLBACK_SETTER(api, type, field)                     \
  WKE_EXPORT void api(wkeWebView v, type callback, void* param) { \
    if (!wke::IsLiveView(v)) return;                              \
    v->field = callback;                                          \
    v->field##Param = param;                                      \
  }
WKE_CALLBACK_SETTER(wkeOnLoadUrlFail, wkeLoadUrlFailCallback, onFail)
WKE_CALLBACK_SETTER(wkeOnLoadingFinish, wkeLoadingFinishCallback, onFinish)
WKE_CALLBACK_SETTER(wkeOnCreateView, wkeCreateViewCallback, onCreate)
WKE_CALLBACK_SETTER(wkeOnPaintUpdated, wkePaintUpdatedCallback, onPaint)
WKE_CALLBACK_SETTER(wkeOnLoadUrlBegin, wkeLoadUrlBeginCallback, onBegin)
WKE_CALLBACK_SETTER(wkeOnLoadUrlEnd, wkeLoadUrlEndCallback, onEnd)
WKE_CALLBACK_SETTER(wkeOnURLChanged, wkeURLChangedCallback, onUrl)

// WebKit runs the host's script as if a user had clicked: what the page
// does during it is not counted as a user's wish (see IsUsersGesture).
WKE_EXPORT jsValue wkeRunJSW(wkeWebView v, const wchar_t* script) {
  wke::EngineCalled();
  if (!wke::IsShownView(v) || !script) return 0;
  // A count rather than a flag, because several scripts can be under way at once; each completion
  // takes one off.
  ++v->scriptsRunning;
  webkit_web_view_evaluate_javascript(
      v->web, wke::ToUtf8(script).c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* view = static_cast<WkeViewImpl*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value) g_object_unref(value);
        // A new view may have been given the address of a destroyed one. It would pass as live,
        // but its web view is not the one that ran the script, so its count is left alone.
        if (wke::IsLiveView(view) && view->web == WEBKIT_WEB_VIEW(source) && view->scriptsRunning > 0)
          --view->scriptsRunning;
      },
      v);
  // The script's value arrives after this return and is dropped, so the host gets 0 whatever the
  // script yields.
  return 0;
}
