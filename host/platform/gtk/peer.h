// Which local process is at the other end of a loopback connection. The
// endpoint's port is open to every local process; only connections made by
// our own engine's network process may use it.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace nuvrel::platform::gtk {

// Inode of the client socket of the IPv4 TCP connection `local` <- `peer`,
// found through NETLINK_SOCK_DIAG. Both ends must be on this machine.
Result<uint64_t> peer_socket_inode(const sockaddr_in& local, const sockaddr_in& peer);

// Whether process `pid` holds a descriptor for the socket with that inode.
bool process_holds_socket(pid_t pid, uint64_t inode);

// Descendants of `root` (children, grandchildren, ...) whose program name is
// `program` (the executable's base name).
std::vector<pid_t> descendants_named(pid_t root, std::string_view program);

// Tells whether a connection comes from one of our engine's network
// processes. Remembers the processes found and looks again when none of them
// holds the socket (the engine restarts a crashed network process).
// Thread-safe.
class NetworkProcessCheck {
 public:
  explicit NetworkProcessCheck(pid_t root, std::string_view program = "WebKitNetworkProcess");

  // The network process that owns the client end, if it is one of ours.
  std::optional<pid_t> owner(const sockaddr_in& local, const sockaddr_in& peer);

 private:
  pid_t root_;
  std::string program_;
  std::mutex mutex_;
  std::vector<pid_t> known_;
};

}  // namespace nuvrel::platform::gtk
