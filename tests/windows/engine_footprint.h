// What the web engine costs a running program, seen from outside: the
// processes it spawned and the X connections the process holds (the
// program's own, and the toolkit's once the engine's toolkit runs).
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/Process.h"

namespace engine_footprint {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The command names of every process below `pid`, children first.
inline std::vector<std::string> DescendantNames(pid_t pid) {
  std::vector<std::string> names;
  std::vector<pid_t> pending{pid};
  while (!pending.empty()) {
    const pid_t parent = pending.back();
    pending.pop_back();
    const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) continue;
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::istringstream children(ReadFile(tasks + "/" + entry->d_name + "/children"));
      for (pid_t child = 0; children >> child;) {
        std::string name = ReadFile("/proc/" + std::to_string(child) + "/comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        names.push_back(name);
        pending.push_back(child);
      }
    }
    closedir(dir);
  }
  return names;
}

// The engine's own processes (WebKitWebProcess, WebKitNetworkProcess, ...)
// below `pid`.
inline std::vector<std::string> EngineProcesses(pid_t pid) {
  std::vector<std::string> found;
  for (const std::string& name : DescendantNames(pid))
    if (name.rfind("WebKit", 0) == 0) found.push_back(name);
  return found;
}

// The socket inodes `pid` holds open.
inline std::set<std::string> SocketInodes(pid_t pid) {
  std::set<std::string> inodes;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(fds.c_str());
  if (!dir) return inodes;
  while (dirent* entry = readdir(dir)) {
    char target[256];
    const ssize_t n = readlinkat(dirfd(dir), entry->d_name, target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string link(target, static_cast<size_t>(n));
    if (link.rfind("socket:[", 0) == 0) inodes.insert(link.substr(8, link.size() - 9));
  }
  closedir(dir);
  return inodes;
}

// How many connections `pid` holds to a local X server: its sockets whose
// peer is an X server's listening address (from the kernel's socket table,
// read by `ss`). -1 when `ss` cannot be run.
inline int XConnectionsOf(pid_t pid) {
  const std::set<std::string> mine = SocketInodes(pid);
  const test_support::Result table = test_support::Run({"ss", "-xnH"});
  if (!table.Succeeded()) return -1;
  const std::string& text = table.out;
  int count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Netid State Recv-Q Send-Q Local Port Peer Port: the server's end of a
    // connection names the X socket and the client's inode as its peer.
    std::istringstream fields(line);
    std::string netid, state, recvQ, sendQ, local, localInode, peer, peerInode;
    if (!(fields >> netid >> state >> recvQ >> sendQ >> local >> localInode >> peer >> peerInode)) continue;
    if (local.find(".X11-unix/X") != std::string::npos && mine.count(peerInode)) ++count;
  }
  return count;
}

}  // namespace engine_footprint
