// What the host needs from the operating system: the main thread, displays
// and monitors, native windows and the engine's webviews. The one real
// backend lives in host/platform/gtk/ (GTK 3 + WebKitGTK 4.1); nothing
// outside host/platform/ includes GTK or WebKit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/result.h"

namespace nuvrel::platform {

struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct Rect {
  PhysicalPosition position;
  PhysicalSize size;
  bool operator==(const Rect&) const = default;
};

struct Monitor {
  std::optional<std::string> name;
  Rect bounds;                // the whole monitor
  Rect work_area;             // without panels and docks
  double scale_factor = 1.0;  // effective DPI / 96
  bool operator==(const Monitor&) const = default;
};

enum class Theme { Light, Dark };

// Runs work on the thread that owns the windows. Callable from any thread.
class MainThread {
 public:
  virtual ~MainThread() = default;
  virtual void post(std::function<void()> work) = 0;
};

// Monitors and pointer. Main thread only.
class Display {
 public:
  virtual ~Display() = default;
  virtual std::vector<Monitor> monitors() = 0;  // system enumeration order
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual std::optional<Monitor> monitor_from_point(int32_t x, int32_t y) = 0;
  virtual Result<std::pair<double, double>> cursor_position() = 0;
};

// One native top-level window. Main thread only.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual double scale_factor() = 0;
  virtual PhysicalPosition inner_position() = 0;
  virtual PhysicalPosition outer_position() = 0;
  virtual PhysicalSize inner_size() = 0;
  virtual PhysicalSize outer_size() = 0;
  virtual bool is_fullscreen() = 0;
  virtual bool is_minimized() = 0;
  virtual bool is_maximized() = 0;
  virtual bool is_focused() = 0;
  virtual bool is_decorated() = 0;
  virtual bool is_resizable() = 0;
  virtual bool is_maximizable() = 0;
  virtual bool is_minimizable() = 0;
  virtual bool is_closable() = 0;
  virtual bool is_visible() = 0;
  virtual bool is_enabled() = 0;
  virtual bool is_always_on_top() = 0;
  virtual std::string title() = 0;
  virtual Theme theme() = 0;
  virtual std::optional<Monitor> current_monitor() = 0;
  virtual void toggle_maximize() = 0;
};

// One engine view inside a window.
class Webview {
 public:
  virtual ~Webview() = default;
  virtual const std::string& label() const = 0;
  virtual const std::string& window_label() const = 0;
  // Evaluates `script` in one document of the view (frame 0: the top-level
  // document). Callable from any thread; the script runs later on the main
  // thread. Fails when the view is gone.
  virtual Result<void> evaluate(std::string script, uint64_t frame_id = 0) = 0;
  // Main thread only.
  virtual PhysicalPosition position() = 0;
  virtual PhysicalSize size() = 0;
};

// What a native window reports. Every member may be left empty. Called on
// the main thread.
struct WindowEvents {
  std::function<void(PhysicalSize inner)> resized;
  std::function<void(PhysicalPosition outer)> moved;
  std::function<void()> focused;
  std::function<void()> blurred;
  std::function<void(double scale_factor, PhysicalSize inner)> scale_changed;
  std::function<void(Theme)> theme_changed;
  // The user asked to close the window; true keeps it open.
  std::function<bool()> close_requested;
  std::function<void()> destroyed;
  // Files dragged over the engine; positions relative to the view's top-left.
  std::function<void(const std::vector<std::string>& paths, PhysicalPosition)> drag_entered;
  std::function<void(PhysicalPosition)> drag_over;
  std::function<void(const std::vector<std::string>& paths, PhysicalPosition)> dropped;
  std::function<void()> drag_left;
};

}  // namespace nuvrel::platform
