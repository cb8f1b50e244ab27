// The browser engine: one process-wide web context with its data manager,
// and the views placed in windows.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "context/window_config.h"
#include "host/platform/gtk/engine_hooks.h"
#include "host/platform/ports.h"

namespace nuvrel::platform::gtk {

class Engine {
 public:
  // Makes the web context: data and cache folders named by `identifier`,
  // persistent cookies, the sandbox, and the compiled-in certificate
  // accepted for each of `remote_hosts`. Runs hooks.context_created.
  static Result<std::unique_ptr<Engine>> create(const std::string& identifier,
                                                const WindowConfig& first_window,
                                                const std::vector<std::string>& remote_hosts,
                                                const EngineHooks& hooks);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  WebKitWebContext* context() const;

  struct State;
  explicit Engine(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

// The address a view of this window loads first: an application path goes
// through the local asset scheme.
std::string first_address(const WindowConfig& config);

class WebviewImpl final : public Webview {
 public:
  // Creates the view inside `parent` (which must hold no child), applies the
  // window's settings, runs hooks.view_created, then navigates to its url.
  static Result<std::unique_ptr<WebviewImpl>> create(Engine& engine, GtkWindow* parent,
                                                     const WindowConfig& config, Theme theme,
                                                     const EngineHooks& hooks,
                                                     MainThread& main_thread,
                                                     const WindowEvents& events);
  ~WebviewImpl() override;

  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return window_label_; }
  Result<void> evaluate(std::string script, uint64_t frame_id = 0) override;
  PhysicalPosition position() override;
  PhysicalSize size() override;

  // Null once the page closed itself.
  WebKitWebView* view() const;

  struct Shared;
  WebviewImpl(std::string label, std::string window_label, MainThread& main_thread,
              std::shared_ptr<Shared> shared);

 private:
  std::string label_;
  std::string window_label_;
  MainThread& main_thread_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace nuvrel::platform::gtk
