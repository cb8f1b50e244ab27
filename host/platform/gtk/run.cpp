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
#include "host/platform/gtk/menu.h"
#include "host/platform/gtk/theme_source.h"
#include "host/platform/gtk/webview.h"
#include "host/platform/gtk/window.h"
#include "host/window/runtime.h"
#include "host/window/theme.h"
#include "host/shell.h"

namespace nuvrel::host {
namespace {

using platform::Theme;
using platform::WindowEvents;
using platform::gtk::EngineHooks;

// Exit status for every setup failure: a missing display, a failed window or engine, or an error
// raised inside an engine hook.
constexpr int kSetupFailedExitCode = 101;

// Prints the error in a fixed two-line form and ends the process without returning, which lets
// engine hook callbacks (which have no error path) stop setup from inside the engine's own
// initialisation.
[[noreturn]] void setup_failed(const std::string& error) {
  std::fprintf(stderr,
               "thread 'main' stopped while setting up the application:\n"
               "Failed to setup app: %s\n",
               error.c_str());
  // Flushed by hand because _Exit skips stdio's buffer flush; without it the message could be
  // lost.
  std::fflush(stderr);
  // _Exit, not exit: the engine's threads are running and its exit handlers
  // can wait on them for ever. Nothing of ours is left to save.
  std::_Exit(kSetupFailedExitCode);
}

// No configured theme means the window follows the desktop; follow_desktop_theme uses the same
// config.theme test to decide which windows to restyle.
std::optional<Theme> fixed_theme(const WindowConfig& config) {
  if (!config.theme) return std::nullopt;
  // Any configured value other than Dark becomes Light.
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
  // Members are built in declaration order, not list order, so menus_ and shell_ are built after
  // windows_ and the other members their callbacks read.
  Host(Builder builder, Context context)
      : builder_(std::move(builder)),
        context_(std::move(context)),
        display_(gdk_display_get_default()),
        // Checked once, before any window: the helpers are what a missing
        // runtime lacks.
        runtime_present_(window::engine_runtime_present()),
        themes_([this] { follow_desktop_theme(); }),
        menus_(std::make_shared<platform::gtk::GtkMenuBackend>(menu_hooks())),
        shell_(context_, builder_.invoke_key(), main_thread_, display_, menus_) {}

  // The explicit clears run before any member is destroyed, so views and windows go while shell_,
  // menus_ and the engine still exist; the remaining members then go in reverse declaration order,
  // engine_ before integration_.
  ~Host() {
    webviews_.clear();  // views go before their windows, the engine last
    windows_.clear();
  }

  // The integration is made once and must exist before any window, because the engine hooks
  // dereference integration_. Windows open in configuration order; the first failure is returned
  // at once, leaving earlier windows open.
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
  // What each window reports becomes events for pages.
  WindowEvents events_for(const WindowConfig& config) { return shell_.window_events(config.label); }

  // The two local names and page messages, answered by the shell.
  platform::gtk::EngineHandlers engine_handlers() {
    // Each handler forwards to shell_ through the captured this, so it must not run after the Host
    // is gone.
    platform::gtk::EngineHandlers handlers;
    handlers.ipc = [this](http::Request request, std::optional<std::string> webview,
                          platform::gtk::Respond respond) {
      shell_.handle_ipc(std::move(request), std::move(webview), std::move(respond));
    };
    handlers.tolvane = [this](http::Request request, std::optional<std::string> webview,
                              platform::gtk::Respond respond) {
      shell_.handle_asset(std::move(request), std::move(webview), std::move(respond));
    };
    handlers.message = [this](platform::gtk::PageMessage message) {
      shell_.handle_message(message.webview, message.frame_id, message.uri, message.text);
    };
    return handlers;
  }

  platform::gtk::GtkMenuBackend::Hooks menu_hooks() {
    platform::gtk::GtkMenuBackend::Hooks hooks;
    hooks.main_thread = &main_thread_;
    // Returns the first window with that label, or nullptr when none has it.
    hooks.find_window = [this](const std::string& label) -> GtkWindow* {
      for (const auto& window : windows_)
        if (window->label() == label) return window->gtk_window();
      return nullptr;
    };
    hooks.window_labels = [this] {
      std::vector<std::string> labels;
      for (const auto& window : windows_) labels.push_back(window->label());
      return labels;
    };
    hooks.predefined = [this](const std::string& item, const std::string& label) {
      run_predefined_item(item, label);
    };
    return hooks;
  }

  // The stock actions of predefined menu items, on the window they belong to.
  void run_predefined_item(const std::string& item, const std::string& label) {
    // Both searches keep the last match for the label; either can stay null.
    platform::gtk::WindowImpl* window = nullptr;
    for (const auto& w : windows_)
      if (w->label() == label) window = w.get();
    platform::gtk::WebviewImpl* webview = nullptr;
    for (const auto& v : webviews_)
      if (v->window_label() == label) webview = v.get();
    // Quit is handled before the window check, so it closes every window whatever label it came
    // with.
    if (item == "Quit") {
      for (const auto& w : windows_) gtk_window_close(w->gtk_window());
      return;
    }
    // Every other item needs the labelled window; an unknown label does nothing.
    if (!window) return;
    GtkWindow* gtk_window = window->gtk_window();
    if (item == "CloseWindow") {
      gtk_window_close(gtk_window);
    } else if (item == "Minimize" || item == "Hide") {
      gtk_window_iconify(gtk_window);
    } else if (item == "Maximize") {
      window->toggle_maximize();
    } else if (item == "Fullscreen") {
      if (window->is_fullscreen())
        gtk_window_unfullscreen(gtk_window);
      else
        gtk_window_fullscreen(gtk_window);
    } else if (webview && webview->view()) {
      // Editing items act on the page, like the engine's own context menu.
      static const std::pair<const char*, const char*> kEditing[] = {
          {"Copy", WEBKIT_EDITING_COMMAND_COPY},   {"Cut", WEBKIT_EDITING_COMMAND_CUT},
          {"Paste", WEBKIT_EDITING_COMMAND_PASTE}, {"SelectAll", WEBKIT_EDITING_COMMAND_SELECT_ALL},
          {"Undo", WEBKIT_EDITING_COMMAND_UNDO},   {"Redo", WEBKIT_EDITING_COMMAND_REDO}};
      // A name outside this table does nothing, as does any editing item when the window has no
      // view or its view was destroyed, since view() is then null.
      for (const auto& [name, command] : kEditing)
        if (item == name) webkit_web_view_execute_editing_command(webview->view(), command);
    }
  }

  // Where the engine integration reaches into the engine's set-up.
  EngineHooks engine_hooks(const WindowConfig& config) {
    // config is captured by reference; it points into context_.config, which lives as long as the
    // Host. A failing hook ends the process through setup_failed.
    EngineHooks hooks;
    hooks.context_created = [this](WebKitWebContext* context, WebKitWebsiteDataManager* data) {
      if (auto ready = integration_->prepare_context(context, data); !ready)
        setup_failed(ready.error());
    };
    hooks.view_created = [this, &config](WebKitWebView* view, WebKitUserContentManager* content) {
      auto scripts = shell_.startup_scripts(config.label, config.label);
      if (auto attached = integration_->attach_view(config.label, view, content, scripts);
          !attached)
        setup_failed(attached.error());
    };
    return hooks;
  }

  // Steps run in this order: resolve the theme, create and show the window, register it, check the
  // runtime, make the engine if needed, then attach the view.
  Result<void> open_window(const WindowConfig& config) {
    const Theme theme = window::resolve_theme(fixed_theme(config), themes_.read());
    auto window = platform::gtk::WindowImpl::create(config, display_, theme, &context_.icon,
                                                    events_for(config), [this] { window_gone(); });
    if (!window) return fail(window.error());
    // Counted as soon as the window exists, so window_gone's decrement balances it even if a later
    // step fails.
    ++open_windows_;
    (*window)->show();
    // windows_ and window_configs_ grow together so the same index names a window and its
    // configuration.
    auto& native = *windows_.emplace_back(std::move(*window));
    window_configs_.push_back(&config);
    shell_.add_window(native);

    // Checked after the window exists, so the dialog and the error come with a window on screen;
    // the error reaches setup_failed, so only the first window gets here.
    if (!runtime_present_) {
      platform::gtk::show_missing_runtime_dialog();
      return fail(std::string("runtime error: ") + window::kMissingRuntimeError);
    }
    const auto hooks = engine_hooks(config);
    // The engine is made with the first window's configuration (incognito, data directory); later
    // windows share it.
    if (!engine_) {
      auto engine = platform::gtk::Engine::create(context_.config.identifier, config,
                                                  remote_hosts(context_.config), hooks);
      if (!engine) return fail(engine.error());
      engine_ = std::move(*engine);
    }
    auto webview = platform::gtk::WebviewImpl::create(*engine_, native.gtk_window(), config, theme,
                                                      hooks, main_thread_, native.events());
    if (!webview) return fail(webview.error());
    std::shared_ptr<platform::gtk::WebviewImpl> view = std::move(*webview);
    webviews_.push_back(view);
    shell_.add_webview(view, platform::gtk::first_address(config));
    return {};
  }

  // The sources are read once per change and applied to every window whose configuration fixes no
  // theme.
  void follow_desktop_theme() {
    const auto sources = themes_.read();
    for (std::size_t i = 0; i < windows_.size(); ++i) {
      if (window_configs_[i]->theme) continue;  // a fixed theme stays
      windows_[i]->set_theme(window::resolve_theme(std::nullopt, sources));
    }
  }

  void window_gone() {
    // Quitting the loop when the count reaches zero makes gtk_main in run return.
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
  std::vector<std::shared_ptr<platform::gtk::WebviewImpl>> webviews_;
  // Windows created and not yet reported gone.
  int open_windows_ = 0;
  std::shared_ptr<platform::gtk::GtkMenuBackend> menus_;
  Shell shell_;  // last: it reaches into everything above
};

}  // namespace

// The backend list must be set before gtk_init_check opens the display; a failure to open one
// exits with kSetupFailedExitCode.
Result<void> run(Builder builder, Context context) {
  // X11 first: Wayland does not let a program place its own windows.
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(nullptr, nullptr)) {
    setup_failed(
        "cannot open a display. Run the program inside a graphical session, or give it a "
        "virtual one, for example: xvfb-run -a nuvrel");
  }
  {
    // Scoped so the Host's destructor runs before _Exit, which runs no destructors or exit
    // handlers of its own.
    Host host(std::move(builder), std::move(context));
    if (auto opened = host.open_windows(); !opened) setup_failed(opened.error());
    gtk_main();
  }
  // The last window is gone: the process ends here, never in the caller.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace nuvrel::host
