// The only place besides run.cpp that includes WebKit: its headers are heavy.
//
// What the engine does on its own, because the host installs no handler:
// - New-window requests (window.open, links with a new-window target): the
//   view's "create" signal has no handler, so WebKitGTK creates no window; the
//   request is dropped and window.open() returns null.
// - Downloads (a response the engine cannot show, or a link with the download
//   attribute): WebKitGTK's default handler saves the file under the user's
//   download folder (XDG, else the home folder) with the suggested name,
//   without overwriting, and with no dialog.
// - Errors: the engine's own error page when the remote address cannot be
//   reached; its own context menu (without "Inspect Element", developer
//   extras being off).
#include "host/platform/gtk/webview.h"

#include <webkit2/webkit2.h>

#include "host/platform/gtk/gobject_ptr.h"
#include "host/platform/gtk/integration.h"
#include "host/platform/gtk/main_thread.h"
#include "host/platform/gtk/trusted_cert.h"

namespace nuvrel::platform::gtk {

struct Engine::State {
  GObjectPtr<WebKitWebsiteDataManager> data_manager;
  GObjectPtr<WebKitWebContext> context;
};

Engine::Engine(std::unique_ptr<State> state) : state_(std::move(state)) {}
Engine::~Engine() = default;
WebKitWebContext* Engine::context() const { return state_->context.get(); }

namespace {

std::string folder(const char* base, const std::string& identifier) {
  GCharPtr path(g_build_filename(base, identifier.c_str(), nullptr));
  return path.get();
}

}  // namespace

Result<std::unique_ptr<Engine>> Engine::create(const std::string& identifier,
                                               const WindowConfig& first_window,
                                               const std::vector<std::string>& remote_hosts,
                                               const EngineHooks& hooks) {
  auto state = std::make_unique<State>();
  if (first_window.incognito) {
    state->data_manager =
        GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
  } else {
    const std::string data = first_window.data_directory
                                 ? first_window.data_directory->string()
                                 : folder(g_get_user_data_dir(), identifier);
    const std::string cache = folder(g_get_user_cache_dir(), identifier);
    state->data_manager =
        GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    GCharPtr cookies(g_build_filename(data.c_str(), "cookies.sqlite", nullptr));
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(state->data_manager.get()), cookies.get(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  state->context = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(state->data_manager.get()));
  // Page renderers run confined, as they do with the engine on other systems.
  webkit_web_context_set_sandbox_enabled(state->context.get(), TRUE);

  const char* pem = trusted_certificate_pem();
  if (pem && *pem) {
    GError* raw = nullptr;
    auto cert = GObjectPtr<GTlsCertificate>::adopt(g_tls_certificate_new_from_pem(pem, -1, &raw));
    GErrorPtr error(raw);
    if (!cert)
      return fail(std::string("the compiled-in certificate does not load: ") +
                  (error ? error->message : "unknown error"));
    // Exactly this certificate, for exactly these hosts; every other TLS
    // error still stops the load.
    for (const auto& host : remote_hosts)
      webkit_web_context_allow_tls_certificate_for_host(state->context.get(), cert.get(),
                                                        host.c_str());
  }
  if (hooks.context_created) hooks.context_created(state->context.get(), state->data_manager.get());
  return std::make_unique<Engine>(std::move(state));
}

struct WebviewImpl::Shared : std::enable_shared_from_this<WebviewImpl::Shared> {
  std::atomic<bool> alive{true};
  WebKitWebView* view = nullptr;  // main thread only; cleared when destroyed
  WindowEvents events;
  // File drags over the view.
  bool drag_active = false;
  bool enter_pending = false;
  bool drop_pending = false;
  bool leave_pending = false;
  PhysicalPosition last{};
};

namespace {

using Shared = WebviewImpl::Shared;

GtkTargetEntry kUriList{const_cast<gchar*>("text/uri-list"), 0, 0};

PhysicalPosition physical_point(GtkWidget* widget, gint x, gint y) {
  const int scale = gtk_widget_get_scale_factor(widget);
  return {x * scale, y * scale};
}

std::vector<std::string> paths_of(GtkSelectionData* data) {
  std::vector<std::string> out;
  CHandle<gchar*, g_strfreev> uris(gtk_selection_data_get_uris(data));
  if (!uris) return out;
  for (gchar** uri = uris.get(); *uri; ++uri) {
    GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
    if (path) out.emplace_back(path.get());
  }
  return out;
}

void request_data(GtkWidget* widget, GdkDragContext* context, guint time) {
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                        gpointer data) {
  auto* s = static_cast<Shared*>(data);
  s->last = physical_point(widget, x, y);
  s->leave_pending = false;
  if (!s->drag_active) {
    s->drag_active = true;
    s->enter_pending = true;
    request_data(widget, context, time);  // "enter" goes out with the paths
  } else if (!s->enter_pending && s->events.drag_over) {
    s->events.drag_over(s->last);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                      gpointer data) {
  auto* s = static_cast<Shared*>(data);
  s->last = physical_point(widget, x, y);
  s->drop_pending = true;
  s->leave_pending = false;
  request_data(widget, context, time);
  return TRUE;
}

void reset_drag(Shared* s) { s->drag_active = s->enter_pending = s->drop_pending = false; }

void on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  auto* s = static_cast<Shared*>(data);
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK sends "leave" just before "drop" as well; only a leave with no drop
  // after it is reported.
  s->leave_pending = true;
  post_later([s = s->shared_from_this()] {
    if (!s->alive || !s->leave_pending || s->drop_pending) return;
    s->leave_pending = false;
    const bool was_active = s->drag_active;
    reset_drag(s.get());
    if (was_active && s->events.drag_left) s->events.drag_left();
  });
}

void on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint,
                  GtkSelectionData* selection, guint, guint time, gpointer data) {
  auto* s = static_cast<Shared*>(data);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  auto paths = paths_of(selection);
  if (s->drop_pending) {
    reset_drag(s);
    gtk_drag_finish(context, TRUE, FALSE, time);
    if (s->events.dropped) s->events.dropped(paths, s->last);
  } else if (s->enter_pending) {
    s->enter_pending = false;
    if (s->events.drag_entered) s->events.drag_entered(paths, s->last);
  }
}

// The page closed its own window: the view goes, the window stays and
// shows its background.
void on_close(WebKitWebView* view, gpointer) { gtk_widget_destroy(GTK_WIDGET(view)); }

void on_destroy(GtkWidget*, gpointer data) {
  auto* s = static_cast<Shared*>(data);
  s->alive = false;
  s->view = nullptr;
}

}  // namespace

std::string first_address(const WindowConfig& config) {
  if (config.url.kind == WindowUrl::Kind::App) {
    std::string path = config.url.value;
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    return "http://tolvane.localhost/" + path;
  }
  return config.url.value;
}

WebviewImpl::WebviewImpl(std::string label, std::string window_label, MainThread& main_thread,
                         std::shared_ptr<Shared> shared)
    : label_(std::move(label)),
      window_label_(std::move(window_label)),
      main_thread_(main_thread),
      shared_(std::move(shared)) {}

WebviewImpl::~WebviewImpl() {
  shared_->alive = false;
  if (shared_->view) g_signal_handlers_disconnect_by_data(shared_->view, shared_.get());
}

WebKitWebView* WebviewImpl::view() const { return shared_->view; }

Result<std::unique_ptr<WebviewImpl>> WebviewImpl::create(Engine& engine, GtkWindow* parent,
                                                         const WindowConfig& config, Theme theme,
                                                         const EngineHooks& hooks,
                                                         MainThread& main_thread,
                                                         const WindowEvents& events) {
  (void)theme;  // the engine reads the preference from GTK's dark-variant setting
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  g_object_set(settings.get(), "enable-javascript", !config.javascript_disabled,
               "enable-developer-extras", FALSE, "media-playback-requires-user-gesture", FALSE,
               nullptr);
  if (config.user_agent) webkit_settings_set_user_agent(settings.get(), config.user_agent->c_str());

  auto policies = GObjectPtr<WebKitWebsitePolicies>::adopt(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());

  GtkWidget* widget = GTK_WIDGET(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", engine.context(), "settings", settings.get(),
      "user-content-manager", content.get(), "website-policies", policies.get(), nullptr));
  if (!widget) return fail("the engine could not create a view");
  auto* view = WEBKIT_WEB_VIEW(widget);

  if (config.background_color || config.transparent) {
    const Color c = config.background_color.value_or(Color{0, 0, 0, 0});
    // The engine knows only opaque and fully transparent backgrounds.
    const bool clear = config.transparent || c.alpha == 0;
    GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, clear ? 0.0 : 1.0};
    webkit_web_view_set_background_color(view, &rgba);
  }

  auto shared = std::make_shared<Shared>();
  shared->view = view;
  shared->events = events;
  g_signal_connect(view, "close", G_CALLBACK(on_close), nullptr);
  g_signal_connect(view, "destroy", G_CALLBACK(on_destroy), shared.get());
  if (config.drag_drop_enabled) {
    // Our own drop target: dragged files never reach the page.
    gtk_drag_dest_set(widget, static_cast<GtkDestDefaults>(0), &kUriList, 1, GDK_ACTION_COPY);
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), shared.get());
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), shared.get());
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), shared.get());
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data), shared.get());
  }

  gtk_container_add(GTK_CONTAINER(parent), widget);
  if (hooks.view_created) hooks.view_created(view, content.get());
  gtk_widget_show(widget);
  webkit_web_view_load_uri(view, first_address(config).c_str());
  if (config.focus) gtk_widget_grab_focus(widget);
  return std::make_unique<WebviewImpl>(config.label, config.label, main_thread, std::move(shared));
}

Result<void> WebviewImpl::evaluate(std::string script, uint64_t frame_id) {
  if (!shared_->alive) return fail("the webview is gone");
  main_thread_.post([shared = shared_, script = std::move(script), frame_id] {
    if (!shared->alive || !shared->view) return;
    // Child frames are reached through the web-process extension.
    (void)evaluate_in_document(shared->view, frame_id, script);
  });
  return {};
}

PhysicalPosition WebviewImpl::position() {
  if (!shared_->view) return {};
  GtkAllocation a;
  gtk_widget_get_allocation(GTK_WIDGET(shared_->view), &a);
  return physical_point(GTK_WIDGET(shared_->view), a.x, a.y);
}

PhysicalSize WebviewImpl::size() {
  if (!shared_->view) return {};
  GtkWidget* w = GTK_WIDGET(shared_->view);
  const int scale = gtk_widget_get_scale_factor(w);
  return {static_cast<uint32_t>(gtk_widget_get_allocated_width(w) * scale),
          static_cast<uint32_t>(gtk_widget_get_allocated_height(w) * scale)};
}

}  // namespace nuvrel::platform::gtk
