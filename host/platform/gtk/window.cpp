/*
 * Builds and tracks one GTK top-level window from its settings record. create fills a heap State,
 * realizes the widget, places and sizes it from the display's monitors and the frame the window
 * manager reports, then connects GDK signals whose handlers get that State and turn configure,
 * focus, delete and destroy into WindowEvents calls. Sizes and positions leave this code in
 * physical pixels: GTK's integer scale converts to and from GDK units, while State::scale, the
 * monitor's fractional factor, converts the config's logical limits. The widget pointer in State
 * is the liveness flag every query checks.
 */
#include "host/platform/gtk/window.h"

#include <algorithm>
#include <cmath>

#include "host/platform/gtk/gobject_ptr.h"
#include "host/platform/gtk/theme_source.h"
#include "host/platform/gtk/x11.h"
#include "host/window/placement.h"

namespace nuvrel::platform::gtk {

// Every signal handler receives this struct's address, so it must stay in one place while they are
// connected; WindowImpl owns it through a unique_ptr.
struct WindowImpl::State {
  WindowConfig config;
  GtkWidget* widget = nullptr;  // cleared when GTK destroys the window
  WindowEvents events;
  // Runs after events.destroyed when GTK destroys the window; it does not run when the destructor
  // tears the window down, because the handlers are disconnected first.
  std::function<void()> gone;
  Theme theme = Theme::Light;
  // The monitor's fractional factor, used for logical-to-physical conversion of config limits;
  // separate from GTK's integer scale.
  double scale = 1.0;
  // Empty at first, so the first configure event always reports both size and position.
  std::optional<PhysicalSize> last_size;
  std::optional<PhysicalPosition> last_position;
  // Keeps the background CSS provider alive with the window; empty for transparent windows or when
  // no background colour is set.
  GObjectPtr<GtkCssProvider> css;
};

namespace {

using State = WindowImpl::State;

// GTK's integer scale, clamped to at least 1 so it can safely be used as a divisor.
int gdk_scale(GtkWidget* w) { return std::max(1, gtk_widget_get_scale_factor(w)); }

// Physical pixels to GTK's units.
int to_gdk(long long physical, int scale) {
  // Rounds to nearest and never yields less than 1: at scale 2, physical 1921 becomes (1921 + 1) /
  // 2 = 961, and physical 0 becomes 1.
  return static_cast<int>(std::max(1LL, (physical + scale / 2) / scale));
}

// Null until the widget is realized, since only then does it have a GdkWindow.
GdkMonitor* monitor_of(GtkWidget* w) {
  GdkWindow* gw = gtk_widget_get_window(w);
  if (!gw) return nullptr;
  return gdk_display_get_monitor_at_window(gtk_widget_get_display(w), gw);
}

// Size limits of the client area, in logical pixels, at the current scale.
void apply_constraints(State& s) {
  // Each limit goes logical, to physical at s.scale, to GDK units at the integer scale. If only
  // one side of a pair is set, the other gets 1 or G_MAXINT16 so it restricts nothing. Runs at
  // creation and again whenever on_configure sees the monitor's scale change.
  GdkGeometry g{};
  int hints = 0;
  const int gs = gdk_scale(s.widget);
  const auto& c = s.config;
  if (c.min_width || c.min_height) {
    g.min_width = c.min_width ? to_gdk(window::to_physical(*c.min_width, s.scale), gs) : 1;
    g.min_height = c.min_height ? to_gdk(window::to_physical(*c.min_height, s.scale), gs) : 1;
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (c.max_width || c.max_height) {
    g.max_width = c.max_width ? to_gdk(window::to_physical(*c.max_width, s.scale), gs) : G_MAXINT16;
    g.max_height =
        c.max_height ? to_gdk(window::to_physical(*c.max_height, s.scale), gs) : G_MAXINT16;
    hints |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(GTK_WINDOW(s.widget), nullptr, &g,
                                static_cast<GdkWindowHints>(hints));
}

// Top-left of the window including the manager's frame, in physical pixels; the origin when not
// realized.
PhysicalPosition frame_position(GtkWidget* w) {
  GdkWindow* gw = gtk_widget_get_window(w);
  if (!gw) return {};
  GdkRectangle r;
  gdk_window_get_frame_extents(gw, &r);
  const int gs = gdk_scale(w);
  return {r.x * gs, r.y * gs};
}

// With no close_requested callback the result is FALSE, so GTK goes on to destroy the window and
// on_destroy runs.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* s = static_cast<State*>(data);
  // TRUE keeps the window open.
  return s->events.close_requested && s->events.close_requested() ? TRUE : FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* s = static_cast<State*>(data);
  // Cleared before any callback so alive(), the queries and the destructor stop touching a widget
  // GTK is tearing down.
  s->widget = nullptr;
  if (s->events.destroyed) s->events.destroyed();
  if (s->gone) s->gone();
}

gboolean on_configure(GtkWidget* w, GdkEventConfigure* e, gpointer data) {
  auto* s = static_cast<State*>(data);
  const int gs = gdk_scale(w);
  // The event's size is in GDK units; times the integer scale gives physical pixels.
  PhysicalSize size{static_cast<uint32_t>(e->width * gs), static_cast<uint32_t>(e->height * gs)};
  if (GdkMonitor* m = monitor_of(w)) {
    const double scale = scale_factor_of(m);
    if (scale != s->scale) {
      // Keep the logical client size across a change of scale.
      const double lw = size.width / s->scale, lh = size.height / s->scale;
      s->scale = scale;
      // Limits are recomputed before the resize so the new size is checked against limits at the
      // new scale.
      apply_constraints(*s);
      size = {static_cast<uint32_t>(window::to_physical(lw, scale)),
              static_cast<uint32_t>(window::to_physical(lh, scale))};
      gtk_window_resize(GTK_WINDOW(w), to_gdk(size.width, gs), to_gdk(size.height, gs));
      if (s->events.scale_changed) s->events.scale_changed(scale, size);
    }
  }
  // Only changes are reported; repeated configure events with the same geometry stay silent.
  if (s->last_size != size) {
    s->last_size = size;
    if (s->events.resized) s->events.resized(size);
  }
  const auto position = frame_position(w);
  if (s->last_position != position) {
    s->last_position = position;
    if (s->events.moved) s->events.moved(position);
  }
  // FALSE lets GTK's own configure handling continue.
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* s = static_cast<State*>(data);
  if (s->events.focused) s->events.focused();
  // FALSE so GTK's focus handling still runs; same for focus-out below.
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* s = static_cast<State*>(data);
  if (s->events.blurred) s->events.blurred();
  return FALSE;
}

void set_icon(GtkWindow* window, const Icon& icon) {
  // The buffer must hold exactly width x height x 4 bytes of RGBA: a 16x16 icon needs 1024.
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != std::size_t{icon.width} * icon.height * 4)
    return;  // an unusable icon is left out; the window works without one
  CHandle<GBytes, g_bytes_unref> bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  // Alpha, 8 bits per channel and a row stride of width x 4 match the tightly packed buffer
  // checked above; a failed pixbuf leaves the window without an icon.
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                static_cast<int>(icon.width * 4)));
  if (pixbuf) gtk_window_set_icon(window, pixbuf.get());
}

GObjectPtr<GtkCssProvider> background(GtkWidget* w, const Color& c) {
  auto css = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  char rule[96];
  g_snprintf(rule, sizeof rule, "window { background-color: rgb(%u, %u, %u); }", c.red, c.green,
             c.blue);
  // Added at application priority to this window's style context only; returning the provider lets
  // State keep it alive.
  gtk_css_provider_load_from_data(css.get(), rule, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  return css;
}

}  // namespace

WindowImpl::WindowImpl(std::unique_ptr<State> state)
    : s_(std::move(state)), label_(s_->config.label) {}

WindowImpl::~WindowImpl() {
  if (s_->widget) {
    // Disconnecting first means destroying the widget here does not reach on_destroy, so neither
    // events.destroyed nor gone fire for a window this object discards itself.
    g_signal_handlers_disconnect_by_data(s_->widget, s_.get());
    gtk_widget_destroy(std::exchange(s_->widget, nullptr));
  }
}

Result<std::unique_ptr<WindowImpl>> WindowImpl::create(const WindowConfig& config,
                                                       DisplayImpl& display, Theme theme,
                                                       const Icon* icon, WindowEvents events,
                                                       std::function<void()> gone) {
  auto s = std::make_unique<State>();
  s->config = config;
  s->events = std::move(events);
  s->gone = std::move(gone);
  s->theme = theme;

  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!w) return fail("the native window could not be created");
  s->widget = w;
  // Once WindowImpl owns State with the widget set, any early return below drops it and the
  // destructor destroys the widget; no handlers are connected yet, so nothing is reported.
  auto window = std::make_unique<WindowImpl>(std::move(s));
  State& st = *window->s_;
  GtkWindow* gw = GTK_WINDOW(w);

  gtk_window_set_title(gw, config.title.c_str());
  gtk_window_set_resizable(gw, config.resizable);
  gtk_window_set_decorated(gw, config.decorations);
  gtk_window_set_deletable(gw, config.closable);
  gtk_window_set_skip_taskbar_hint(gw, config.skip_taskbar);
  gtk_window_set_keep_above(gw, config.always_on_top);
  // Keep-below only applies when always_on_top is not also set, so the two never compete.
  gtk_window_set_keep_below(gw, config.always_on_bottom && !config.always_on_top);
  gtk_window_set_accept_focus(gw, config.focusable);
  // Focus on map only for a focusable window that asked for focus.
  gtk_window_set_focus_on_map(gw, config.focus && config.focusable);
  if (config.visible_on_all_workspaces) gtk_window_stick(gw);
  if (config.transparent) {
    // Without an RGBA visual on this screen the default visual stays, but the window is still
    // app-paintable.
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w)))
      gtk_widget_set_visual(w, rgba);
    gtk_widget_set_app_paintable(w, TRUE);
  } else if (config.background_color) {
    st.css = background(w, *config.background_color);
  }

  // Realized but not mapped: the window manager can tell us its frame now.
  gtk_widget_realize(w);
  // An undecorated window has no frame, so zero metrics are used without asking the window
  // manager.
  const auto frame =
      config.decorations ? request_frame_extents(gtk_widget_get_window(w)) : window::FrameMetrics{};
  const auto monitors = display.monitors();
  auto placed = window::place_window(window::placement_settings(config), monitors,
                                     display.primary_index(), frame);
  if (!placed) return fail(placed.error());
  // placed->monitor indexes the list passed to place_window; its scale must be in State before
  // apply_constraints converts the limits.
  st.scale = monitors[placed->monitor].scale_factor;
  const int gs = gdk_scale(w);
  gtk_window_resize(gw, to_gdk(placed->inner.width, gs), to_gdk(placed->inner.height, gs));
  // Without a position the window manager chooses the spot; physical coordinates are truncated to
  // GDK units.
  if (placed->position) gtk_window_move(gw, placed->position->x / gs, placed->position->y / gs);
  apply_constraints(st);

  // gdk_window_set_functions needs the GdkWindow created by the realize above; skipped when both
  // buttons stay.
  if (!config.maximizable || !config.minimizable) {
    int functions = GDK_FUNC_ALL;
    if (!config.maximizable) functions |= GDK_FUNC_MAXIMIZE;  // with ALL: listed ones are removed
    if (!config.minimizable) functions |= GDK_FUNC_MINIMIZE;
    gdk_window_set_functions(gtk_widget_get_window(w), static_cast<GdkWMFunction>(functions));
  }

  apply_theme(theme);
  if (icon) set_icon(gw, *icon);

  // Handlers are connected last and get State's address, the same pointer the destructor
  // disconnects them by.
  g_signal_connect(w, "delete-event", G_CALLBACK(on_delete), &st);
  g_signal_connect(w, "destroy", G_CALLBACK(on_destroy), &st);
  g_signal_connect(w, "configure-event", G_CALLBACK(on_configure), &st);
  g_signal_connect(w, "focus-in-event", G_CALLBACK(on_focus_in), &st);
  g_signal_connect(w, "focus-out-event", G_CALLBACK(on_focus_out), &st);
  return window;
}

void WindowImpl::show() {
  // Does nothing once the window has been destroyed.
  if (!s_->widget) return;
  GtkWindow* gw = GTK_WINDOW(s_->widget);
  // Full screen takes precedence over maximised; either is requested even when visible is false.
  if (s_->config.fullscreen) {
    gtk_window_fullscreen(gw);
  } else if (s_->config.maximized) {
    gtk_window_maximize(gw);
  }
  if (!s_->config.visible) return;
  if (s_->config.focus && s_->config.focusable) {
    // present also activates the window; gtk_widget_show maps it without asking for focus.
    gtk_window_present(gw);
  } else {
    gtk_widget_show(s_->widget);
  }
}

void WindowImpl::set_theme(Theme theme) {
  // An unchanged theme does nothing and emits no event.
  if (theme == s_->theme) return;
  s_->theme = theme;
  apply_theme(theme);
  if (s_->events.theme_changed) s_->events.theme_changed(theme);
}

GtkWindow* WindowImpl::gtk_window() const { return s_->widget ? GTK_WINDOW(s_->widget) : nullptr; }
bool WindowImpl::alive() const { return s_->widget != nullptr; }
const WindowEvents& WindowImpl::events() const { return s_->events; }

// Updated from configure events, so it is the factor of the last monitor seen.
double WindowImpl::scale_factor() { return s_->scale; }

PhysicalPosition WindowImpl::inner_position() {
  GdkWindow* gw = s_->widget ? gtk_widget_get_window(s_->widget) : nullptr;
  if (!gw) return {};
  int x = 0, y = 0;
  // Origin of the client area in root coordinates, in GDK units, scaled to physical below.
  gdk_window_get_origin(gw, &x, &y);
  const int gs = gdk_scale(s_->widget);
  return {x * gs, y * gs};
}

PhysicalPosition WindowImpl::outer_position() {
  return s_->widget ? frame_position(s_->widget) : PhysicalPosition{};
}

PhysicalSize WindowImpl::inner_size() {
  if (!s_->widget) return {};
  int w = 0, h = 0;
  // Client size in GDK units, without the frame.
  gtk_window_get_size(GTK_WINDOW(s_->widget), &w, &h);
  const int gs = gdk_scale(s_->widget);
  return {static_cast<uint32_t>(w * gs), static_cast<uint32_t>(h * gs)};
}

PhysicalSize WindowImpl::outer_size() {
  GdkWindow* gw = s_->widget ? gtk_widget_get_window(s_->widget) : nullptr;
  if (!gw) return {};
  GdkRectangle r;
  // Frame extents include the window manager's decorations, giving the outer size.
  gdk_window_get_frame_extents(gw, &r);
  const int gs = gdk_scale(s_->widget);
  return {static_cast<uint32_t>(r.width * gs), static_cast<uint32_t>(r.height * gs)};
}

namespace {
// False when the widget is gone or not realized.
bool has_state(GtkWidget* w, GdkWindowState flag) {
  GdkWindow* gw = w ? gtk_widget_get_window(w) : nullptr;
  return gw && (gdk_window_get_state(gw) & flag);
}
}  // namespace

bool WindowImpl::is_fullscreen() { return has_state(s_->widget, GDK_WINDOW_STATE_FULLSCREEN); }
bool WindowImpl::is_minimized() { return has_state(s_->widget, GDK_WINDOW_STATE_ICONIFIED); }
bool WindowImpl::is_maximized() {
  return s_->widget && gtk_window_is_maximized(GTK_WINDOW(s_->widget));
}
bool WindowImpl::is_focused() { return s_->widget && gtk_window_is_active(GTK_WINDOW(s_->widget)); }
bool WindowImpl::is_decorated() {
  return s_->widget && gtk_window_get_decorated(GTK_WINDOW(s_->widget));
}
bool WindowImpl::is_resizable() {
  return s_->widget && gtk_window_get_resizable(GTK_WINDOW(s_->widget));
}
// These three come from the config record rather than the live window, so they stay as created.
bool WindowImpl::is_maximizable() { return s_->config.maximizable; }
bool WindowImpl::is_minimizable() { return s_->config.minimizable; }
bool WindowImpl::is_closable() {
  return s_->widget && gtk_window_get_deletable(GTK_WINDOW(s_->widget));
}
bool WindowImpl::is_visible() { return s_->widget && gtk_widget_get_visible(s_->widget); }
bool WindowImpl::is_enabled() { return s_->widget && gtk_widget_get_sensitive(s_->widget); }
bool WindowImpl::is_always_on_top() { return s_->config.always_on_top; }
// An empty string once destroyed or when GTK reports no title.
std::string WindowImpl::title() {
  const char* t = s_->widget ? gtk_window_get_title(GTK_WINDOW(s_->widget)) : nullptr;
  return t ? t : "";
}
Theme WindowImpl::theme() { return s_->theme; }
// Empty once destroyed or before the widget is realized.
std::optional<Monitor> WindowImpl::current_monitor() {
  GdkMonitor* m = s_->widget ? monitor_of(s_->widget) : nullptr;
  if (!m) return std::nullopt;
  return describe(m);
}
// Chooses by the current maximised state; a no-op once destroyed.
void WindowImpl::toggle_maximize() {
  if (!s_->widget) return;
  if (is_maximized()) {
    gtk_window_unmaximize(GTK_WINDOW(s_->widget));
  } else {
    gtk_window_maximize(GTK_WINDOW(s_->widget));
  }
}

}  // namespace nuvrel::platform::gtk
