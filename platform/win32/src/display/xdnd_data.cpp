// The data object of a drag from another program: text/uri-list becomes
// CF_HDROP with the file URIs decoded to paths, UTF-8 text becomes
// CF_UNICODETEXT. Conversions wait for the source's answer while the pump
// keeps routing (not handling) other events.
#include "xdnd_data.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "event_routing.h"
#include "x_display.h"

namespace win32::display {
namespace {

// Bounds the wait for one requested type, not for a whole drop. A failed fetch is not cached, so a
// target that asks for two types the source never answers can be held up for about four seconds.
constexpr auto kReplyWait = std::chrono::seconds(2);

// The mailbox between fetch, which creates the entry and waits on it, and handleXdndSelection,
// which fills it in. A separate arrived flag is needed because a property of None is itself an
// answer: the source refused.
struct Reply {
  bool arrived = false;
  Atom property = None;
};
std::mutex g_replyMutex;
std::map<::Window, Reply> g_replies;  // by requestor

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Works on bytes, not characters: "%C3%A9" gives 0xC3 (12 * 16 + 3) and 0xA9, which together are
// one UTF-8 letter. False for a cut-off or non-hex escape and for %00, which would end the path
// early as a C string; out then holds only the part decoded so far.
bool percentDecode(const std::string& in, std::string* out) {
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out->push_back(in[i]);
      continue;
    }
    const int high = i + 2 < in.size() ? hexValue(in[i + 1]) : -1;
    const int low = i + 2 < in.size() ? hexValue(in[i + 2]) : -1;
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
    out->push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return true;
}

// Only text is lowered, so prefix must be given in lower case.
bool startsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool isThisHost(const std::string& host) {
  if (host.empty() || host == "localhost") return true;
  char name[256] = {};
  // One byte less than the buffer is offered, so the zeroed last byte ends the name even if
  // gethostname cuts it short.
  return gethostname(name, sizeof name - 1) == 0 && host == name;
}

// Asks the source to convert the selection to type and store it on the requestor window, then
// waits for the notification and reads that property. Nullopt on timeout, refusal or unreadable
// data. Replies are keyed by requestor alone, so one window can have one request outstanding at a
// time.
std::optional<std::string> fetch(XDisplay* x, ::Window requestor, Atom type, Time time) {
  const XdndAtoms& a = xdndAtoms(x);
  {
    std::lock_guard<std::mutex> lock(g_replyMutex);
    // The entry must exist before the request goes out, since handleXdndSelection drops answers
    // that have none.
    g_replies[requestor] = Reply{};
  }
  XConvertSelection(x->dpy, a.selection, type, a.dataProperty, requestor, time);
  XFlush(x->dpy);
  const auto deadline = std::chrono::steady_clock::now() + kReplyWait;
  Atom property = None;
  for (;;) {
    // Called without g_replyMutex, which is not recursive and which handleXdndSelection takes to
    // record the answer. The reply is checked before the deadline, so one that was routed just in
    // time still counts.
    routeEvents(x);
    {
      std::lock_guard<std::mutex> lock(g_replyMutex);
      const Reply& reply = g_replies[requestor];
      if (reply.arrived) {
        property = reply.property;
        g_replies.erase(requestor);
        break;
      }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      std::fprintf(stderr, "display: the drag source did not hand over its data\n");
      std::lock_guard<std::mutex> lock(g_replyMutex);
      // With the entry gone, a late answer is swallowed by handleXdndSelection and leaves nothing
      // behind.
      g_replies.erase(requestor);
      return std::nullopt;
    }
    pollfd fd{x->fd, POLLIN, 0};
    // Sleeps 20 ms at most even when more time is left: another thread may already have read the
    // answer off the socket, and then poll would not wake for it.
    poll(&fd, 1, static_cast<int>(std::min<long>(left.count(), 20)));
  }
  if (property == None) {
    std::fprintf(stderr, "display: the drag source refused its data\n");
    return std::nullopt;
  }
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* bytes = nullptr;
  std::optional<std::string> result;
  // The length counts 32-bit units, so the whole property is asked for in one go; True deletes it
  // once it has been read to the end. Only 8-bit data is accepted, which makes count a number of
  // bytes.
  if (XGetWindowProperty(x->dpy, requestor, property, 0, 0x7FFFFFF, True, AnyPropertyType, &actual, &format, &count,
                         &after, &bytes) == Success &&
      bytes && format == 8 && actual != x->atoms.incr) {
    result = std::string(reinterpret_cast<char*>(bytes), count);
  } else if (actual == x->atoms.incr) {
    std::fprintf(stderr, "display: dragged data too large to read (INCR)\n");
  } else {
    std::fprintf(stderr, "display: the drag source's data could not be read\n");
  }
  if (bytes) XFree(bytes);
  return result;
}

// Builds a DROPFILES header followed by the paths, each with its NUL, and one more NUL to end the
// list. For "/a" and "/bc" that is 3 + 4 + 1 = 8 characters after the header.
HGLOBAL dropFilesHandle(const std::vector<std::wstring>& paths) {
  size_t chars = 1;  // the list's final NUL
  for (const auto& path : paths) chars += path.size() + 1;
  const SIZE_T size = sizeof(DROPFILES) + chars * sizeof(wchar_t);
  // GHND zeroes the block, and that supplies the list's final NUL, which the loop below never
  // writes.
  HGLOBAL handle = GlobalAlloc(GHND, size);
  auto* bytes = static_cast<unsigned char*>(GlobalLock(handle));
  if (!bytes) return nullptr;
  DROPFILES header{};
  header.pFiles = sizeof(DROPFILES);
  header.fWide = TRUE;
  std::memcpy(bytes, &header, sizeof header);
  size_t at = sizeof(DROPFILES);
  for (const auto& path : paths) {
    std::memcpy(bytes + at, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    at += (path.size() + 1) * sizeof(wchar_t);
  }
  GlobalUnlock(handle);
  return handle;
}

HGLOBAL textHandle(const std::wstring& text) {
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  void* bytes = GlobalLock(handle);
  if (!bytes) return nullptr;
  std::memcpy(bytes, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(handle);
  return handle;
}

// Offers the source's types as clipboard formats and fetches the bytes only when GetData asks for
// them. The types are fixed at construction; mutex_ guards the time and the cache, which change
// later.
class XdndData final : public IDataObject {
 public:
  XdndData(XDisplay* x, ::Window requestor, std::vector<Atom> types)
      : x_(x), requestor_(requestor), types_(std::move(types)) {}

  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDataObject) {
      AddRef();
      *out = static_cast<IDataObject*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    // The destructor is private, so the object must live on the heap and end here.
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_INVALIDARG;
    Atom type = None;
    if (const HRESULT hr = typeFor(*format, &type); hr != S_OK) return hr;
    const std::optional<std::string> bytes = data(type);
    if (!bytes) return E_FAIL;
    HGLOBAL handle = nullptr;
    if (format->cfFormat == CF_HDROP) {
      std::vector<std::wstring> paths;
      for (const auto& path : filePathsFromUriList(*bytes)) paths.push_back(fromUtf8(path));
      // QueryGetData cannot foresee this case, because it looks at the offered types without
      // fetching the list.
      if (paths.empty()) return DV_E_FORMATETC;  // links, but no local files
      handle = dropFilesHandle(paths);
    } else {
      handle = textHandle(fromUtf8(*bytes));
    }
    if (!handle) return E_OUTOFMEMORY;
    *medium = STGMEDIUM{TYMED_HGLOBAL, handle, nullptr};
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* format) override {
    if (!format) return E_INVALIDARG;
    Atom type = None;
    // Answers from the offered types alone, so a target can probe formats during DragOver without
    // waiting for the source.
    return typeFor(*format, &type);
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

  void setTime(Time time) {
    std::lock_guard<std::mutex> lock(mutex_);
    time_ = time;
  }

 private:
  ~XdndData() = default;

  bool offers(Atom type) const {
    for (Atom t : types_) {
      if (t == type) return true;
    }
    return false;
  }

  // Maps a requested format to the X type to fetch. tymed is a mask, so a caller that accepts
  // other media as well still passes as long as global memory is among them.
  HRESULT typeFor(const FORMATETC& format, Atom* type) const {
    if (!(format.tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
    if (format.dwAspect != DVASPECT_CONTENT || format.lindex != -1) return DV_E_FORMATETC;
    const XdndAtoms& a = xdndAtoms(x_);
    if (format.cfFormat == CF_HDROP && offers(a.uriList)) {
      *type = a.uriList;
      return S_OK;
    }
    if (format.cfFormat == CF_UNICODETEXT) {
      // In order of preference: the types that name UTF-8 come before plain text, which states no
      // encoding. GetData decodes whichever is picked as UTF-8.
      for (Atom t : {a.textUtf8, x_->atoms.utf8String, a.textPlain}) {
        if (offers(t)) {
          *type = t;
          return S_OK;
        }
      }
    }
    return DV_E_FORMATETC;
  }

  // mutex_ is let go during the fetch, which may take seconds and routes events meanwhile. Only
  // successes are cached, so a later call asks again after a failure.
  std::optional<std::string> data(Atom type) {
    Time time = CurrentTime;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (auto it = cache_.find(type); it != cache_.end()) return it->second;
      time = time_;
    }
    std::optional<std::string> bytes = fetch(x_, requestor_, type, time);
    std::lock_guard<std::mutex> lock(mutex_);
    if (bytes) cache_[type] = bytes;
    return bytes;
  }

  // Starts at one, the reference createXdndData hands to its caller.
  std::atomic<ULONG> refs_{1};
  XDisplay* x_;
  ::Window requestor_;
  std::vector<Atom> types_;
  std::mutex mutex_;
  Time time_ = CurrentTime;
  std::map<Atom, std::optional<std::string>> cache_;
};

}  // namespace

const XdndAtoms& xdndAtoms(XDisplay* x) {
  // Interned once, with the display of the first call; later calls get the same atoms whatever x
  // they pass. The names must stay in the order of the XdndAtoms members, which are filled by
  // position.
  static XdndAtoms atoms = [x] {
    const char* names[] = {"XdndAware",      "XdndEnter",
                           "XdndPosition",   "XdndStatus",
                           "XdndLeave",      "XdndDrop",
                           "XdndFinished",   "XdndSelection",
                           "XdndTypeList",   "XdndActionCopy",
                           "XdndActionMove", "XdndActionLink",
                           "text/uri-list",  "text/plain;charset=utf-8",
                           "text/plain",     "QV_XDND_DATA"};
    Atom values[16] = {};
    XInternAtoms(x->dpy, const_cast<char**>(names), 16, False, values);
    return XdndAtoms{values[0], values[1], values[2],  values[3],  values[4],  values[5],  values[6],  values[7],
                     values[8], values[9], values[10], values[11], values[12], values[13], values[14], values[15]};
  }();
  return atoms;
}

std::vector<std::string> filePathsFromUriList(const std::string& list) {
  std::vector<std::string> paths;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#' || !startsWithNoCase(line, "file:")) continue;
    std::string rest = line.substr(5);
    if (rest.rfind("//", 0) == 0) {
      const size_t slash = rest.find('/', 2);
      if (slash == std::string::npos) continue;
      if (!isThisHost(rest.substr(2, slash - 2))) continue;  // another machine's file
      rest = rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/') continue;
    std::string path;
    // Decoded only after the host is split off, so an escaped slash cannot be taken for the end of
    // the host.
    if (!percentDecode(rest, &path)) {
      std::fprintf(stderr, "display: a dropped file link is malformed: %s\n", line.c_str());
      continue;
    }
    paths.push_back(std::move(path));
  }
  return paths;
}

// The caller owns the one reference returned; the drag session releases it when it ends, while a
// target that added its own keeps the object alive.
IDataObject* createXdndData(XDisplay* x, ::Window requestor, std::vector<Atom> types) {
  return new XdndData(x, requestor, std::move(types));
}

// The cast is unchecked: data must come from createXdndData. The time is used for fetches that
// start afterwards.
void setXdndDataTime(IDataObject* data, Time time) { static_cast<XdndData*>(data)->setTime(time); }

// Runs as events are routed, and true means the event is used up, even when no fetch is waiting
// for it.
bool handleXdndSelection(XDisplay* x, const XEvent& event) {
  if (event.type != SelectionNotify || event.xselection.selection != xdndAtoms(x).selection) return false;
  std::lock_guard<std::mutex> lock(g_replyMutex);
  auto it = g_replies.find(event.xselection.requestor);
  if (it == g_replies.end()) return true;  // an answer nobody waits for any more
  it->second.arrived = true;
  it->second.property = event.xselection.property;
  return true;
}

}  // namespace win32::display
