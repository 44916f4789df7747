// What a page may make the view do besides showing itself: save files,
// take the top frame to another document, open the engine's own menu. The
// host decides through its callbacks; without a download callback nothing
// is saved.
//
// WebKit does not say at a navigation's start whether it is the top
// frame's, only at its response: each navigation is noted with whether a
// user's click or key asked for it, and the top frame's response is
// weighed with that note.
#include "Engine.h"

namespace {

constexpr size_t kNavigationsKept = 32;

wkeNavigationType TypeOf(WebKitNavigationAction* action) {
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return WKE_NAVIGATION_TYPE_LINKCLICK;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return WKE_NAVIGATION_TYPE_FORMSUBMIT;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return WKE_NAVIGATION_TYPE_BACKFORWARD;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return WKE_NAVIGATION_TYPE_RELOAD;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return WKE_NAVIGATION_TYPE_FORMRESUBMIT;
    default: return WKE_NAVIGATION_TYPE_OTHER;
  }
}

// The note of the navigation to `uri`, taken out; a bare one when none.
WkeNavigationRecord TakeRecord(WkeViewImpl* v, const char* uri) {
  for (auto it = v->navigations.rbegin(); it != v->navigations.rend(); ++it) {
    if (it->uri != uri) continue;
    WkeNavigationRecord found = *it;
    v->navigations.erase(std::next(it).base());
    return found;
  }
  return WkeNavigationRecord{uri, false, WKE_NAVIGATION_TYPE_OTHER};
}

bool AllowDownload(WkeViewImpl* v, const char* uri) {
  const bool allowed = v && v->onDownload && v->onDownload(v, v->onDownloadParam, uri);
  if (!allowed && v && !v->onDownload)
    wke::SayOnce(v, "download", "saves nothing: the host takes no downloads (" + wke::LogSafe(uri) + ", said once)");
  return allowed;
}

bool AllowNavigation(WkeViewImpl* v, const WkeNavigationRecord& record) {
  if (!v->onNavigation) return true;
  WkeStringImpl url{wke::FromUtf8(record.uri.c_str())};
  v->userGesture = record.userGesture;
  const bool allowed = v->onNavigation(v, v->onNavigationParam, record.type, &url);
  v->userGesture = false;
  return allowed;
}

// A reply the engine would save rather than show.
bool WouldBeSaved(WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return true;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  if (!disposition) return false;
  while (*disposition == ' ' || *disposition == '\t') ++disposition;
  return g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* v = static_cast<WkeViewImpl*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri) return FALSE;
    const bool userGesture = wke::IsUsersGesture(v, action);
    // A document of the engine's own (about:blank) has no response to be
    // weighed at: it is weighed now, in whatever frame (a frame's own
    // about:blank is the empty document it starts with anyway).
    if (g_str_has_prefix(uri, "about:") && g_strcmp0(uri, "about:srcdoc") != 0) {
      if (AllowNavigation(v, WkeNavigationRecord{uri, userGesture, TypeOf(action)})) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    wke::RecordNavigation(v, uri, userGesture, TypeOf(action));
    return FALSE;  // WebKit's own answer: go on
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
  const char* uri = request ? webkit_uri_request_get_uri(request) : "";
  if (WouldBeSaved(response)) {
    if (AllowDownload(v, uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  if (AllowNavigation(v, TakeRecord(v, uri))) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Every download, however it started (a link's download attribute, a
// reply saved by WebKit's own choice), is asked for; refused ones end
// before they are given a file.
void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitWebView* web = webkit_download_get_web_view(download);
  WkeViewImpl* owner = nullptr;
  for (WkeViewImpl* v : wke::LiveViews())
    if (web && v->web == web) owner = v;
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : "";
  if (owner && AllowDownload(owner, uri)) return;
  if (!owner) std::fprintf(stderr, "web engine: refused a download of no view: %s\n", wke::LogSafe(uri).c_str());
  g_signal_connect(download, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload*, gchar*, gpointer) -> gboolean { return TRUE; }), nullptr);
  webkit_download_cancel(download);
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer data) {
  return static_cast<WkeViewImpl*>(data)->contextMenu ? FALSE : TRUE;  // TRUE: no menu
}

}  // namespace

namespace wke {

bool IsUsersGesture(const WkeViewImpl* v, WebKitNavigationAction* action) {
  // As long as WebKit itself lets a click's activation last.
  constexpr auto kUserInputLasts = std::chrono::seconds(5);
  return v->scriptsRunning == 0 && webkit_navigation_action_is_user_gesture(action) &&
         v->lastUserInput != std::chrono::steady_clock::time_point{} &&
         std::chrono::steady_clock::now() - v->lastUserInput < kUserInputLasts;
}

void RecordNavigation(WkeViewImpl* v, const char* uri, bool userGesture, wkeNavigationType type) {
  // WebKit asks again about a navigation the view started itself for a
  // user's window request, without the gesture: the user's note stays.
  for (const WkeNavigationRecord& r : v->navigations)
    if (r.uri == uri && r.userGesture) return;
  v->navigations.push_back(WkeNavigationRecord{uri, userGesture, type});
  while (v->navigations.size() > kNavigationsKept) v->navigations.pop_front();
}

void InstallPolicies(WkeViewImpl* v) {
  g_signal_connect(v->web, "decide-policy", G_CALLBACK(OnDecidePolicy), v);
  g_signal_connect(v->web, "context-menu", G_CALLBACK(OnContextMenu), v);
}

void InstallContextPolicies(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
}

}  // namespace wke

WKE_EXPORT void wkeSetContextMenuEnabled(wkeWebView v, bool enabled) {
  if (wke::IsLiveView(v)) v->contextMenu = enabled;
}

WKE_EXPORT bool wkeIsProcessingUserGesture(wkeWebView v) { return wke::IsLiveView(v) && v->userGesture; }

WKE_EXPORT void wkeOnNavigation(wkeWebView v, wkeNavigationCallback callback, void* param) {
  if (!wke::IsLiveView(v)) return;
  v->onNavigation = callback;
  v->onNavigationParam = param;
}

WKE_EXPORT void wkeOnDownload(wkeWebView v, wkeDownloadCallback callback, void* param) {
  if (!wke::IsLiveView(v)) return;
  v->onDownload = callback;
  v->onDownloadParam = param;
}
