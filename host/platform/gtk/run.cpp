// The host's run operation on GTK: opens the configured windows with their
// engines and runs the main loop until the last window is gone.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/app.h"
#include "host/bridge/startup_scripts.h"
#include "host/platform/gtk/display.h"
#include "host/platform/gtk/engine_hooks.h"
#include "host/platform/gtk/error_dialog.h"
#include "host/platform/gtk/gobject_ptr.h"
#include "host/platform/gtk/integration.h"
#include "host/platform/gtk/main_thread.h"
#include "host/platform/gtk/theme_source.h"
#include "host/platform/gtk/webview.h"
#include "host/platform/gtk/window.h"
#include "host/window/runtime.h"
#include "host/window/theme.h"

namespace nuvrel::host {
namespace {

using platform::Theme;
using platform::WindowEvents;
using platform::gtk::EngineHooks;

constexpr int kSetupFailedExitCode = 101;

[[noreturn]] void setup_failed(const std::string& error) {
  std::fprintf(stderr,
               "thread 'main' stopped while setting up the application:\n"
               "Failed to setup app: %s\n",
               error.c_str());
  std::fflush(stderr);
  std::exit(kSetupFailedExitCode);
}

std::optional<Theme> fixed_theme(const WindowConfig& config) {
  if (!config.theme) return std::nullopt;
  return *config.theme == nuvrel::Theme::Dark ? Theme::Dark : Theme::Light;
}

std::vector<std::string> remote_hosts(const Config& config) {
  std::vector<std::string> hosts;
  for (const auto& w : config.windows) {
    if (w.url.kind != WindowUrl::Kind::External) continue;
    platform::gtk::CHandle<GUri, g_uri_unref> uri(
        g_uri_parse(w.url.value.c_str(), G_URI_FLAGS_NONE, nullptr));
    if (uri && g_uri_get_host(uri.get())) hosts.emplace_back(g_uri_get_host(uri.get()));
  }
  return hosts;
}

class Host {
 public:
  Host(Builder builder, Context context)
      : builder_(std::move(builder)),
        context_(std::move(context)),
        display_(gdk_display_get_default()),
        // Checked once, before any window: the helpers are what a missing
        // runtime lacks.
        runtime_present_(window::engine_runtime_present()),
        themes_([this] { follow_desktop_theme(); }) {}

  ~Host() {
    webviews_.clear();  // views go before their windows, the engine last
    windows_.clear();
  }

  Result<void> open_windows() {
    if (!integration_) {
      auto integration = platform::gtk::EngineIntegration::create(engine_handlers());
      if (!integration) return fail(integration.error());
      integration_ = std::move(*integration);
    }
    for (const auto& config : context_.config.windows) {
      if (!config.create) continue;
      if (auto opened = open_window(config); !opened) return opened;
    }
    return {};
  }

 private:
  // What each window reports. The core's event registry and command groups
  // are connected here.
  WindowEvents events_for(const WindowConfig&) { return {}; }

  // What the two local names and page messages are answered by. The bridge's
  // request transport, the asset scheme and the message transport are
  // connected here.
  platform::gtk::EngineHandlers engine_handlers() { return {}; }

  // Where the engine integration reaches into the engine's set-up.
  EngineHooks engine_hooks(const WindowConfig& config) {
    EngineHooks hooks;
    hooks.context_created = [this](WebKitWebContext* context, WebKitWebsiteDataManager* data) {
      if (auto ready = integration_->prepare_context(context, data); !ready)
        setup_failed(ready.error());
    };
    hooks.view_created = [this, &config](WebKitWebView* view, WebKitUserContentManager* content) {
      BridgeFlags flags;
      flags.use_https_scheme = config.use_https_scheme;
      auto scripts = startup_scripts(builder_.invoke_key(), config.label, config.label, flags);
      if (auto attached = integration_->attach_view(config.label, view, content, scripts);
          !attached)
        setup_failed(attached.error());
    };
    return hooks;
  }

  Result<void> open_window(const WindowConfig& config) {
    const Theme theme = window::resolve_theme(fixed_theme(config), themes_.read());
    auto window = platform::gtk::WindowImpl::create(config, display_, theme, &context_.icon,
                                                    events_for(config), [this] { window_gone(); });
    if (!window) return fail(window.error());
    ++open_windows_;
    (*window)->show();
    auto& native = *windows_.emplace_back(std::move(*window));
    window_configs_.push_back(&config);

    if (!runtime_present_) {
      platform::gtk::show_missing_runtime_dialog();
      return fail(std::string("runtime error: ") + window::kMissingRuntimeError);
    }
    const auto hooks = engine_hooks(config);
    if (!engine_) {
      auto engine = platform::gtk::Engine::create(context_.config.identifier, config,
                                                  remote_hosts(context_.config), hooks);
      if (!engine) return fail(engine.error());
      engine_ = std::move(*engine);
    }
    auto webview = platform::gtk::WebviewImpl::create(*engine_, native.gtk_window(), config, theme,
                                                      hooks, main_thread_, native.events());
    if (!webview) return fail(webview.error());
    webviews_.push_back(std::move(*webview));
    return {};
  }

  void follow_desktop_theme() {
    const auto sources = themes_.read();
    for (std::size_t i = 0; i < windows_.size(); ++i) {
      if (window_configs_[i]->theme) continue;  // a fixed theme stays
      windows_[i]->set_theme(window::resolve_theme(std::nullopt, sources));
    }
  }

  void window_gone() {
    if (--open_windows_ == 0) gtk_main_quit();
  }

  Builder builder_;
  Context context_;
  platform::gtk::GtkMainThread main_thread_;
  platform::gtk::DisplayImpl display_;
  bool runtime_present_;
  platform::gtk::ThemeWatcher themes_;
  // Outlives the engine and its views.
  std::unique_ptr<platform::gtk::EngineIntegration> integration_;
  std::unique_ptr<platform::gtk::Engine> engine_;
  std::vector<std::unique_ptr<platform::gtk::WindowImpl>> windows_;
  std::vector<const WindowConfig*> window_configs_;  // parallel to windows_
  std::vector<std::unique_ptr<platform::gtk::WebviewImpl>> webviews_;
  int open_windows_ = 0;
};

}  // namespace

Result<void> run(Builder builder, Context context) {
  // X11 first: Wayland does not let a program place its own windows.
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(nullptr, nullptr)) {
    setup_failed(
        "cannot open a display. Run the program inside a graphical session, or give it a "
        "virtual one, for example: xvfb-run -a nuvrel");
  }
  {
    Host host(std::move(builder), std::move(context));
    if (auto opened = host.open_windows(); !opened) setup_failed(opened.error());
    gtk_main();
  }
  // The last window is gone: the process ends here, never in the caller.
  std::exit(0);
}

}  // namespace nuvrel::host
