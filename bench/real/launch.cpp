// Starts a program and times, from just before exec: the first top-level
// window mapped on the X display, and the first frame in which the fallback
// page's spinner colour (#8b5cf6) shows. Then, after a settle time, sums the
// proportional set size of the program and every process under it (the
// engine's network and web processes, sandboxed or not). Prints one JSON line.
//
//   nuvrel_bench_launch SETTLE_SECONDS PROGRAM [ARGS...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

double now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Every descendant of `root`, by parent links in /proc.
std::vector<pid_t> tree_of(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name may hold spaces: the fields follow the last ')'.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state;
    pid_t parent;
    rest >> state >> parent;
    children.emplace(parent, std::stoi(name));
  }
  std::vector<pid_t> out{root};
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto [from, to] = children.equal_range(out[i]);
    for (auto it = from; it != to; ++it) out.push_back(it->second);
  }
  return out;
}

struct Memory {
  long pss_kb = 0;
  int processes = 0;
  std::string names;
};

Memory memory_of(pid_t root) {
  Memory m;
  for (pid_t pid : tree_of(root)) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value;
    while (rollup >> key) {
      if (key == "Pss:") {
        rollup >> value;
        m.pss_kb += value;
        ++m.processes;
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        m.names += (m.names.empty() ? "" : ",") + name;
        break;
      }
      rollup.ignore(4096, '\n');
    }
  }
  return m;
}

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
struct ImageDestroyer {
  void operator()(XImage* i) const { XDestroyImage(i); }
};

// Spinner pixels in the middle of the window: strongly blue-violet, unlike
// the page's background, its text and any blank frame.
bool spinner_shows(Display* display, Window window) {
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(display, window, &attrs) || attrs.map_state != IsViewable) return false;
  const int w = std::min(attrs.width, 400), h = std::min(attrs.height, 400);
  std::unique_ptr<XImage, ImageDestroyer> image{
      XGetImage(display, window, (attrs.width - w) / 2, (attrs.height - h) / 2,
                static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap)};
  if (!image) return false;
  int hits = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(image.get(), x, y);
      const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      if (b - r > 60 && b - g > 100 && ++hits >= 20) return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SETTLE_SECONDS PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  const double settle = std::atof(argv[1]);
  std::unique_ptr<Display, DisplayCloser> display{XOpenDisplay(nullptr)};
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  Display* d = display.get();
  const Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);

  const double start = now_ms();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  double mapped = -1, painted = -1;
  Window window = 0;
  const double limit = start + 60000;
  while (painted < 0 && now_ms() < limit) {
    while (XPending(d)) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == MapNotify && window == 0 && !event.xmap.override_redirect &&
          event.xmap.event == root) {
        mapped = now_ms() - start;
        window = event.xmap.window;
      }
    }
    if (window != 0 && spinner_shows(d, window)) painted = now_ms() - start;
    if (painted < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    int status;
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "the program ended before its first paint\n");
      return 1;
    }
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(settle));
  const Memory m = memory_of(child);
  std::printf(
      "{\"mapped_ms\": %.1f, \"first_paint_ms\": %.1f, \"pss_mb\": %.1f, \"processes\": %d, "
      "\"process_names\": \"%s\"}\n",
      mapped, painted, m.pss_kb / 1024.0, m.processes, m.names.c_str());
  kill(child, SIGTERM);
  for (int i = 0; i < 50 && waitpid(child, nullptr, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return painted < 0 ? 1 : 0;
}
