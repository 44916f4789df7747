// Another program dragging onto our windows: a second X connection that
// owns XdndSelection, sends the X drag-and-drop messages, answers the
// conversion of what it offers and records the replies it gets.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "win32/windows.h"
#include "support/XClient.h"

namespace test_support {

class XdndDragSource {
 public:
  struct Reply {
    std::string type;  // "XdndStatus" or "XdndFinished"
    long flags;
    Atom action;
    // The target takes the drop (bit 0 of both replies).
    bool Accepted() const { return (flags & 1) != 0; }
  };

  using Offers = std::vector<std::pair<std::string, std::string>>;  // type, bytes

  explicit XdndDragSource(Offers offers) : offers_(std::move(offers)) {
    XInitThreads();
    dpy_ = XOpenDisplay(nullptr);
    window_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
    for (const auto& offer : offers_) types_.push_back(Intern(offer.first.c_str()));
    XChangeProperty(dpy_, window_, Intern("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(types_.data()), static_cast<int>(types_.size()));
    XSetSelectionOwner(dpy_, Intern("XdndSelection"), window_, CurrentTime);
    XSync(dpy_, False);
    service_ = std::thread([this] { Serve(); });
  }
  XdndDragSource(const XdndDragSource&) = delete;
  XdndDragSource& operator=(const XdndDragSource&) = delete;
  ~XdndDragSource() {
    stop_ = true;
    service_.join();
    XDestroyWindow(dpy_, window_);
    XCloseDisplay(dpy_);
  }

  bool OwnsSelection() { return XGetSelectionOwner(dpy_, Intern("XdndSelection")) == window_; }

  // The XdndAware version on a window, or 0 when it has none.
  long AwareVersion(Window target) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long version = 0;
    XGetWindowProperty(dpy_, target, Intern("XdndAware"), 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data);
    if (data && format == 32 && count == 1) version = reinterpret_cast<long*>(data)[0];
    if (data) XFree(data);
    return version;
  }

  // Up to three offered types travel in the enter message itself; more are
  // read from XdndTypeList.
  void Enter(Window target) {
    long flags = 5L << 24;
    if (types_.size() > 3) flags |= 1;
    Send(target, "XdndEnter", flags, TypeAt(0), TypeAt(1), TypeAt(2));
  }
  void Position(Window target, POINT screen, const char* action = "XdndActionCopy") {
    Send(target, "XdndPosition", 0, (screen.x << 16) | (screen.y & 0xFFFF), CurrentTime,
         static_cast<long>(Intern(action)));
  }
  void Leave(Window target) { Send(target, "XdndLeave", 0, 0, 0, 0); }
  void Drop(Window target) { Send(target, "XdndDrop", 0, CurrentTime, 0, 0); }

  // The replies so far, in the order they came.
  std::vector<Reply> Replies() {
    std::lock_guard<std::mutex> lock(mutex_);
    return replies_;
  }
  size_t ReplyCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return replies_.size();
  }
  // How many conversions of an offered type were answered with its bytes.
  int Conversions() const { return conversions_; }
  Atom Intern(const char* name) { return XInternAtom(dpy_, name, False); }

 private:
  long TypeAt(size_t i) const { return i < types_.size() ? static_cast<long>(types_[i]) : 0; }

  void Send(Window target, const char* type, long l1, long l2, long l3, long l4) {
    SendClientMessage(dpy_, target, target, type, {static_cast<long>(window_), l1, l2, l3, l4});
  }

  void Serve() {
    ServeEvents(dpy_, stop_, [this](const XEvent& event) {
      if (event.type == SelectionRequest) Answer(event.xselectionrequest);
      if (event.type != ClientMessage) return;
      char* name = XGetAtomName(dpy_, event.xclient.message_type);
      const bool status = std::string(name) == "XdndStatus";
      std::lock_guard<std::mutex> lock(mutex_);
      replies_.push_back(Reply{name, event.xclient.data.l[1], static_cast<Atom>(event.xclient.data.l[status ? 4 : 2])});
      XFree(name);
    });
  }

  void Answer(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    for (const auto& [type, bytes] : offers_) {
      if (Intern(type.c_str()) != request.target) continue;
      XChangeProperty(dpy_, request.requestor, request.property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
      reply.xselection.property = request.property;
      ++conversions_;
    }
    XSendEvent(dpy_, request.requestor, False, NoEventMask, &reply);
    XFlush(dpy_);
  }

  Offers offers_;
  std::vector<Atom> types_;
  Display* dpy_ = nullptr;
  Window window_ = 0;
  std::thread service_;
  std::atomic<bool> stop_{false};
  std::atomic<int> conversions_{0};
  std::mutex mutex_;
  std::vector<Reply> replies_;
};

}  // namespace test_support
