/*
 * Finds which local process opened a TCP connection to the endpoint. peer_socket_inode asks the
 * kernel, over sock_diag netlink, for the inode of the client's socket. process_holds_socket looks
 * for that inode among a process's open descriptors in /proc. descendants_named walks /proc for
 * processes under a root with a given program name. NetworkProcessCheck combines these steps and
 * caches the pids it found between calls.
 */
#include "host/platform/gtk/peer.h"

#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "host/platform/gtk/endpoint_fd.h"

namespace nuvrel::platform::gtk {

Result<uint64_t> peer_socket_inode(const sockaddr_in& local, const sockaddr_in& peer) {
  UniqueFd sock(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!sock.valid()) return fail(std::string("netlink socket: ") + std::strerror(errno));

  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.request.sdiag_family = AF_INET;
  message.request.sdiag_protocol = IPPROTO_TCP;
  // Every TCP state is matched, so the connection is found whatever state it is in.
  message.request.idiag_states = ~0u;
  // Asked for from the client's side: its source is the peer, its
  // destination our listening address.
  message.request.id.idiag_sport = peer.sin_port;
  message.request.id.idiag_dport = local.sin_port;
  message.request.id.idiag_src[0] = peer.sin_addr.s_addr;
  // Only the first word of each address array is set, which is where an IPv4 address goes. Ports
  // and addresses stay in network byte order, as sockaddr_in holds them.
  message.request.id.idiag_dst[0] = local.sin_addr.s_addr;
  // With no cookie, the kernel matches on addresses and ports alone.
  message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(sock.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0)
    return fail(std::string("sock_diag request: ") + std::strerror(errno));

  alignas(nlmsghdr) char buffer[8192];
  while (true) {
    auto n = ::recv(sock.get(), buffer, sizeof buffer, 0);
    // An interrupted read is retried, and other errors fail.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::string("sock_diag reply: ") + std::strerror(errno));
    int len = static_cast<int>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
      if (h->nlmsg_type == NLMSG_ERROR) {
        auto* err = static_cast<nlmsgerr*>(NLMSG_DATA(h));
        // nlmsgerr carries the error as a negative errno.
        return fail(std::string("sock_diag: ") + std::strerror(-err->error));
      }
      if (h->nlmsg_type == NLMSG_DONE) return fail("sock_diag: no such connection");
      if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
          h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        auto* diag = static_cast<inet_diag_msg*>(NLMSG_DATA(h));
        // An inode of 0 cannot match any descriptor, so it counts as a failure.
        if (diag->idiag_inode == 0) return fail("sock_diag: connection has no socket");
        return static_cast<uint64_t>(diag->idiag_inode);
      }
    }
    if (n == 0) return fail("sock_diag: empty reply");
  }
}

// readlinkat does not NUL-terminate, so only the n bytes read are compared with "socket:[inode]".
// A /proc folder that cannot be opened, such as one for an exited process, counts as not holding
// the socket.
bool process_holds_socket(pid_t pid, uint64_t inode) {
  auto folder = "/proc/" + std::to_string(pid) + "/fd";
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return false;
  auto wanted = "socket:[" + std::to_string(inode) + "]";
  char target[64];
  while (auto* entry = ::readdir(dir.get())) {
    if (entry->d_name[0] == '.') continue;
    auto n = ::readlinkat(::dirfd(dir.get()), entry->d_name, target, sizeof target);
    if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)) == wanted) return true;
  }
  return false;
}

namespace {

// Parent pid from /proc/<pid>/stat; the command name may hold spaces and
// parentheses, so parsing starts after the last ")".
std::optional<pid_t> parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  // There must be room for ")", a space, the state letter and another space. For example, "123 (a
  // b) S 45 ..." gives parent 45.
  if (close == std::string::npos || close + 4 > text.size()) return std::nullopt;
  // close + 2 skips the ")" and the space after it. The state field is then skipped at the next
  // space.
  auto rest = std::string_view(text).substr(close + 2);  // "S ppid ..."
  auto space = rest.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(space + 1);
  pid_t parent = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), parent);
  if (ec != std::errc()) return std::nullopt;
  return parent;
}

// argv[0] up to its first NUL, without its directories. It is empty when the file cannot be read.
std::string program_of(pid_t pid) {
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
  std::string argv0;
  std::getline(cmdline, argv0, '\0');
  auto slash = argv0.rfind('/');
  return slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
}

}  // namespace

// First builds a parent-to-child map from every all-digit /proc entry. It then walks depth-first
// from root, collecting each descendant whose program matches, and keeps searching below matches
// too. The root itself is never included.
std::vector<pid_t> descendants_named(pid_t root, std::string_view program) {
  std::multimap<pid_t, pid_t> children;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return {};
  while (auto* entry = ::readdir(proc.get())) {
    pid_t pid = 0;
    auto name = std::string_view(entry->d_name);
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc() || end != name.data() + name.size()) continue;
    if (auto parent = parent_of(pid)) children.emplace(*parent, pid);
  }
  std::vector<pid_t> found;
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    auto pid = pending.back();
    pending.pop_back();
    auto [first, last] = children.equal_range(pid);
    for (auto it = first; it != last; ++it) {
      if (program_of(it->second) == program) found.push_back(it->second);
      pending.push_back(it->second);
    }
  }
  return found;
}

NetworkProcessCheck::NetworkProcessCheck(pid_t root, std::string_view program)
    : root_(root), program_(program) {}

// Cached pids are tried first. On a miss, the list is rebuilt from /proc and tried again, so a
// newly started process is found at the cost of one scan. The mutex guards known_ across
// concurrent callers.
std::optional<pid_t> NetworkProcessCheck::owner(const sockaddr_in& local, const sockaddr_in& peer) {
  auto inode = peer_socket_inode(local, peer);
  if (!inode) return std::nullopt;
  std::lock_guard lock(mutex_);
  for (auto pid : known_)
    if (process_holds_socket(pid, *inode)) return pid;
  known_ = descendants_named(root_, program_);
  for (auto pid : known_)
    if (process_holds_socket(pid, *inode)) return pid;
  return std::nullopt;
}

}  // namespace nuvrel::platform::gtk
