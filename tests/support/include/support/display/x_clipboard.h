// The CLIPBOARD selection as another X client sees it, in plain Xlib: what
// it reads when it asks for our text as a target, and a text it owns and
// hands out itself. Header only; the display tests' helper gives the
// test's connection and its pump.
#pragma once

#include "support/display/display_helper.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace test_support {

// What another client gets when it asks for the clipboard as `target`: the
// property's type and bytes, or nothing when the owner refused. Our own
// messages are pumped meanwhile, so that a selection this process owns is
// served.
inline std::optional<std::pair<Atom, std::string>> ReadClipboardAs(const char* target) {
  Display* d = userDisplay();
  const ::Window requestor = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom targetAtom = XInternAtom(d, target, False);
  const Atom property = XInternAtom(d, "QV_TEST_CONVERTED", False);
  XConvertSelection(d, clipboard, targetAtom, property, requestor, CurrentTime);
  XSync(d, False);
  XEvent event{};
  const bool answered =
      pumpUntil([&] { return XCheckTypedWindowEvent(d, requestor, SelectionNotify, &event) == True; });
  std::optional<std::pair<Atom, std::string>> result;
  if (answered && event.xselection.property != 0) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, requestor, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        format == 8)
      result.emplace(type, std::string(reinterpret_cast<char*>(data), count));
    if (data) XFree(data);
  }
  XDestroyWindow(d, requestor);
  XSync(d, False);
  EXPECT_TRUE(answered) << "no answer for " << target;
  return result;
}

// Another client holding `utf8` on the clipboard: a connection and thread
// of its own that owns the selection and answers TARGETS and UTF8_STRING
// requests in one write, refusing others, until the object goes.
class ForeignClipboardText {
 public:
  explicit ForeignClipboardText(std::string utf8) : text_(std::move(utf8)) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~ForeignClipboardText() {
    stop_ = true;
    thread_.join();
  }
  ForeignClipboardText(const ForeignClipboardText&) = delete;
  ForeignClipboardText& operator=(const ForeignClipboardText&) = delete;
  // Whether it owns the selection yet (false again if it failed to).
  bool Owning() const { return owning_; }

 private:
  void Serve() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom targets = XInternAtom(d, "TARGETS", False);
    const ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    XSync(d, False);
    owning_ = XGetSelectionOwner(d, clipboard) == w;
    while (!stop_) {
      pollfd fd{ConnectionNumber(d), POLLIN, 0};
      poll(&fd, 1, 20);
      while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type != SelectionRequest) continue;
        const XSelectionRequestEvent req = event.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = req.requestor;
        reply.selection = req.selection;
        reply.target = req.target;
        reply.time = req.time;
        reply.property = req.property;
        if (req.target == targets) {
          Atom offered[] = {targets, utf8};
          XChangeProperty(d, req.requestor, req.property, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<unsigned char*>(offered), 2);
        } else if (req.target == utf8) {
          XChangeProperty(d, req.requestor, req.property, utf8, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
        } else {
          reply.property = 0;
        }
        XSendEvent(d, req.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(d);
      }
    }
    XDestroyWindow(d, w);
    XCloseDisplay(d);
  }

  std::string text_;
  std::atomic<bool> owning_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace test_support
