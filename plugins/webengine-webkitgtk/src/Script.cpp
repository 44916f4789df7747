// Functions bound for page script. window[name] exists in the top frame
// only; it hands its arguments, as a DOM event, to a guard that runs in a
// script world of the module's own, where the page cannot reach it. The
// guard drops calls past its bounds (argument count, text length, rate)
// and posts the rest, with the document's address, to the view's script
// message handler, which exists in that world only: frames of other
// origins never reach the program. The bound function then runs on the UI
// thread with the arguments readable through jsArgCount/jsArg.
#include <deque>

#include "Engine.h"

struct WkeExecImpl {
  WkeViewImpl* view = nullptr;
  std::vector<JSCValue*> args;
  std::deque<std::wstring> texts;  // strings handed out during the call
};

namespace {

constexpr const char* kHandler = "wkeBoundCall";
constexpr const char* kWorld = "wke-binding";

struct Binding {
  wkeJsNativeFunction fn;
  void* param;
};

std::map<std::string, Binding>& Bindings() {
  static std::map<std::string, Binding> bindings;
  return bindings;
}

// Names reach the page inside a script: keep them to identifier characters.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!g_ascii_isalnum(c) && c != '_' && c != '$') return false;
  return !g_ascii_isdigit(name[0]);
}

// The page's function: its arguments as plain values, to the guard.
std::string BindingScript(const std::string& name) {
  return "window['" + name +
         "'] = function() { document.dispatchEvent(new CustomEvent('wkeboundcall', {detail: {"
         "name: '" +
         name +
         "', args: Array.prototype.map.call(arguments, function(a) {"
         " return (a === null || a === undefined || typeof a === 'number' || typeof a === 'boolean'"
         " || typeof a === 'string') ? a : String(a); })}})); };";
}

// The guard, in the module's world of the top frame. What it drops is said
// once per document and reason, without the page's text.
constexpr const char* kGuardScript = R"JS((function() {
  var kMaxArgs = 8, kMaxText = 16384, kBurst = 20, kPerSecond = 20;
  var handler = window.webkit.messageHandlers.wkeBoundCall;
  var tokens = kBurst, last = Date.now(), said = {};
  function drop(name, reason) {
    if (said[reason]) return;
    said[reason] = true;
    handler.postMessage({name: name, dropped: reason, href: location.href});
  }
  document.addEventListener('wkeboundcall', function(event) {
    var d = event.detail;
    if (!d || typeof d.name !== 'string' || d.name.length > 64 || !Array.isArray(d.args)) return;
    var now = Date.now();
    tokens = Math.min(kBurst, tokens + Math.max(0, now - last) * kPerSecond / 1000);
    last = now;
    if (tokens < 1) { drop(d.name, 'rate'); return; }
    tokens -= 1;
    if (d.args.length > kMaxArgs) { drop(d.name, 'arguments'); return; }
    for (var i = 0; i < d.args.length; ++i) {
      var a = d.args[i];
      if (typeof a === 'string' ? a.length > kMaxText
          : !(a === null || a === undefined || typeof a === 'number' || typeof a === 'boolean')) {
        drop(d.name, 'length'); return;
      }
    }
    handler.postMessage({name: d.name, args: d.args, href: location.href});
  }, true);
})();)JS";

void AddScript(WebKitUserContentManager* manager, const char* source, const char* world) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
            : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

std::string TextProperty(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string text;
  if (jsc_value_is_string(value)) {
    gchar* raw = jsc_value_to_string(value);
    text = raw;
    g_free(raw);
  }
  g_object_unref(value);
  return text;
}

void OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* view = static_cast<WkeViewImpl*>(data);
  if (!wke::IsShownView(view)) return;
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_object(message)) return;
  const std::string name = TextProperty(message, "name");
  const std::string href = TextProperty(message, "href");
  const std::string dropped = TextProperty(message, "dropped");
  auto found = Bindings().find(name);
  if (found == Bindings().end()) return;
  if (!dropped.empty()) {
    wke::SayOnce(view, "dropped " + name + " " + dropped,
                 "dropped calls of " + name + " from " + wke::LogSafe(href.c_str()) + " past the " +
                     wke::LogSafe(dropped.c_str(), 16) + " bound");
    return;
  }
  // Only the page of the origin the host loaded: a page the top frame went
  // on to (a user's click on a link) does not reach the program.
  if (view->homeOrigin.empty() || wke::OriginOf(href.c_str()) != view->homeOrigin) {
    wke::SayOnce(view, "origin " + name,
                 "left a call of " + name + " unanswered: it came from " + wke::LogSafe(href.c_str()) +
                     ", not from the origin the view loaded (said once)");
    return;
  }
  WkeExecImpl exec;
  exec.view = view;
  JSCValue* args = jsc_value_object_get_property(message, "args");
  if (jsc_value_is_array(args)) {
    JSCValue* length = jsc_value_object_get_property(args, "length");
    const int count = jsc_value_to_int32(length);
    g_object_unref(length);
    for (int i = 0; i < count && i < 8; ++i) exec.args.push_back(jsc_value_object_get_property_at_index(args, i));
  }
  g_object_unref(args);
  found->second.fn(&exec, found->second.param);
  for (JSCValue* arg : exec.args) g_object_unref(arg);
}

}  // namespace

namespace wke {

void InstallBindings(WkeViewImpl* view) {
  WebKitUserContentManager* manager = view->content;
  g_signal_connect(manager, (std::string("script-message-received::") + kHandler).c_str(), G_CALLBACK(OnMessage), view);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kHandler, kWorld);
  AddScript(manager, kGuardScript, kWorld);
  for (const auto& [name, binding] : Bindings()) AddScript(manager, BindingScript(name).c_str(), nullptr);
}

}  // namespace wke

WKE_EXPORT void wkeJsBindFunction(const char* name, wkeJsNativeFunction fn, void* param, unsigned) {
  wke::EngineCalled();
  if (!name || !fn) return;
  const std::string plain(name);
  if (!IsPlainName(plain)) {
    std::fprintf(stderr, "web engine: refused to bind '%s': not a plain script name\n", name);
    return;
  }
  const bool fresh = Bindings().count(plain) == 0;
  Bindings()[plain] = Binding{fn, param};
  if (!fresh) return;
  // Views made later get it with their widgets; pages already shown now.
  for (WkeViewImpl* view : wke::LiveViews()) {
    if (!view->web) continue;
    AddScript(view->content, BindingScript(plain).c_str(), nullptr);
    webkit_web_view_evaluate_javascript(view->web, BindingScript(plain).c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
  }
}

WKE_EXPORT int jsArgCount(jsExecState es) { return es ? static_cast<int>(es->args.size()) : 0; }

WKE_EXPORT jsValue jsArg(jsExecState es, int index) {
  if (!es || index < 0 || index >= static_cast<int>(es->args.size())) return 0;
  return static_cast<jsValue>(reinterpret_cast<intptr_t>(es->args[static_cast<size_t>(index)]));
}

WKE_EXPORT const wchar_t* jsToStringW(jsExecState es, jsValue value) {
  if (!es) return L"";
  JSCValue* v = nullptr;
  for (JSCValue* arg : es->args)
    if (static_cast<jsValue>(reinterpret_cast<intptr_t>(arg)) == value) v = arg;
  if (!v || jsc_value_is_undefined(v) || jsc_value_is_null(v)) return L"";
  gchar* text = jsc_value_to_string(v);
  es->texts.push_back(wke::FromUtf8(text));
  g_free(text);
  return es->texts.back().c_str();
}

WKE_EXPORT jsValue jsUndefined() { return 0; }

WKE_EXPORT wkeWebView jsGetWebView(jsExecState es) { return es && wke::IsLiveView(es->view) ? es->view : nullptr; }
