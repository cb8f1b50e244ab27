// A native top-level window made from its settings record.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>

#include "context/icon.h"
#include "context/window_config.h"
#include "host/platform/gtk/display.h"
#include "host/platform/ports.h"

namespace nuvrel::platform::gtk {

class WindowImpl final : public Window {
 public:
  // Creates the window hidden, placed and sized, with title, background,
  // theme and icon. `gone` runs once the native window has been destroyed.
  static Result<std::unique_ptr<WindowImpl>> create(const WindowConfig& config,
                                                    DisplayImpl& display, Theme theme,
                                                    const Icon* icon, WindowEvents events,
                                                    std::function<void()> gone);
  ~WindowImpl() override;

  // Applies full screen or maximised, then shows the window if it is
  // visible, activating it unless `focus` is false.
  void show();
  void set_theme(Theme theme);  // emits theme_changed when it differs
  GtkWindow* gtk_window() const;
  bool alive() const;
  const WindowEvents& events() const;

  const std::string& label() const override { return label_; }
  double scale_factor() override;
  PhysicalPosition inner_position() override;
  PhysicalPosition outer_position() override;
  PhysicalSize inner_size() override;
  PhysicalSize outer_size() override;
  bool is_fullscreen() override;
  bool is_minimized() override;
  bool is_maximized() override;
  bool is_focused() override;
  bool is_decorated() override;
  bool is_resizable() override;
  bool is_maximizable() override;
  bool is_minimizable() override;
  bool is_closable() override;
  bool is_visible() override;
  bool is_enabled() override;
  bool is_always_on_top() override;
  std::string title() override;
  Theme theme() override;
  std::optional<Monitor> current_monitor() override;
  void toggle_maximize() override;

  struct State;
  explicit WindowImpl(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> s_;
  std::string label_;
};

}  // namespace nuvrel::platform::gtk
