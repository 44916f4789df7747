// A private session bus (dbus-daemon) and, on it, a stand-in of the file
// manager's org.freedesktop.FileManager1 that records what ShowItems gets.
// The bus's address goes into DBUS_SESSION_BUS_ADDRESS while it runs.
#pragma once

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/Process.h"

class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    test_support::Command command;
    // With --nofork the daemon stays the process that daemon_ holds, so Stop() reaches it. It
    // prints its address on descriptor 1, the pipe read below.
    command.args = {"dbus-daemon", "--session", "--nofork", "--print-address=1"};
    command.out = test_support::Stream::Pipe();
    daemon_ = test_support::Process(command);
    // An empty address marks a failed start: Running() is then false and the environment is left
    // as it was.
    if (!daemon_.ReadLine(address_)) address_.clear();
    daemon_.CloseOutput();
    const char* old = getenv("DBUS_SESSION_BUS_ADDRESS");
    // Kept apart from the text, since a variable set to "" must be restored as "" and an unset one
    // unset.
    hadOld_ = old != nullptr;
    if (old) oldAddress_ = old;
    if (!address_.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateSessionBus() {
    if (hadOld_) setenv("DBUS_SESSION_BUS_ADDRESS", oldAddress_.c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
    daemon_.Stop();
  }
  bool Running() const { return !address_.empty(); }
  const std::string& Address() const { return address_; }

 private:
  test_support::Process daemon_;
  std::string address_;
  std::string oldAddress_;
  bool hadOld_ = false;
};

// Owns org.freedesktop.FileManager1 on the bus at `address` and records the
// URIs and startup id of each ShowItems call; `fail` answers with an error.
class FileManagerStandIn {
 public:
  explicit FileManagerStandIn(const std::string& address, bool fail = false) : fail_(fail) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this, address] { Run(address); });
    // Waits at most 500 × 10 ms, about 5 s. ready_ also turns true when connecting fails, so check
    // Ready() afterwards.
    for (int i = 0; i < 500 && !ready_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~FileManagerStandIn() {
    g_main_loop_quit(loop_);
    if (thread_.joinable()) thread_.join();
    // Run uses the loop and context until it returns, so they are released only after the join.
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  bool Ready() const { return owned_; }
  // The URI lists received so far, one string per call, joined by '|',
  // and the startup id after a '#'.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> g(mutex_);
    return calls_;
  }
  bool WaitForCall(int ms = 10000) {
    // Calls are never cleared, so after the first one this returns at once. 25 ms gives two
    // checks, and less than 10 gives none.
    for (int i = 0; i < ms / 10; ++i) {
      if (!Calls().empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                     GDBusMethodInvocation* invocation, gpointer self) {
    auto* me = static_cast<FileManagerStandIn*>(self);
    if (g_strcmp0(method, "ShowItems") == 0) {
      GVariantIter* iter = nullptr;
      const gchar* startup = nullptr;
      // The iterator is newly allocated and freed below, while startup points into params.
      g_variant_get(params, "(as&s)", &iter, &startup);
      std::string joined;
      const gchar* uri = nullptr;
      while (g_variant_iter_loop(iter, "&s", &uri)) joined += (joined.empty() ? "" : "|") + std::string(uri);
      g_variant_iter_free(iter);
      {
        std::lock_guard<std::mutex> g(me->mutex_);
        // URIs a and b with startup id x are kept as "a|b#x"; an empty list and id give "#".
        me->calls_.push_back(joined + "#" + startup);
      }
    }
    // The call is already recorded here, so a refused one shows up in Calls() too.
    if (me->fail_)
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "refused");
    else g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void Run(const std::string& address) {
    // GDBus delivers calls in the context that is the thread's default at registration, so this
    // comes first for loop_ to run OnCall.
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (bus) {
      static const char* kXml =
          "<node><interface name='org.freedesktop.FileManager1'>"
          "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
          "<arg type='s' name='startupId' direction='in'/></method>"
          "</interface></node>";
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
      static const GDBusInterfaceVTable vtable = {&FileManagerStandIn::OnCall, nullptr, nullptr, {}};
      // Registered before the name is requested, so whoever finds the name owned also finds the
      // object.
      g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      GVariant* r =
          g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (r) {
        guint32 code = 0;
        g_variant_get(r, "(u)", &code);
        // Any other code, like a failed request, leaves Ready() false.
        owned_ = code == 1;
        g_variant_unref(r);
      }
      // Set after owned_, so the waiting constructor sees the final result, and before the loop,
      // which blocks until the destructor quits it.
      ready_ = true;
      g_main_loop_run(loop_);
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
      g_dbus_node_info_unref(info);
    }
    // Without a connection this ends the constructor's wait early.
    ready_ = true;
    g_main_context_pop_thread_default(context_);
  }

  // Fixed before the thread starts, so it is read without the lock.
  bool fail_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> owned_{false};
  std::mutex mutex_;
  std::vector<std::string> calls_;
};
