/*
 * Reads the desktop's colour-scheme preference and watches for changes to it. The constructor
 * joins a session bus only if one is already running and subscribes to the settings portal's
 * SettingChanged signal for the appearance namespace; on_signal calls the stored callback only for
 * the color-scheme key. read() gathers three independent values into one ThemeSources: the
 * portal's scheme number, GNOME's color-scheme string and its high-contrast flag, leaving their
 * meaning to the caller. apply_theme sets GTK's dark-variant preference for the whole process.
 */
#include "host/platform/gtk/theme_source.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>

namespace nuvrel::platform::gtk {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
// Bounds each synchronous portal call; when both methods time out, read() blocks for about two
// seconds.
constexpr int kPortalTimeoutMs = 1000;

// Unwraps nested variants ("Read" wraps its answer twice) down to a uint32.
std::optional<uint32_t> as_uint(GVariant* v) {
  // Takes its own reference so the loop can replace owned without freeing the caller's variant; a
  // reply of v(v(u)) unwraps twice to the uint32.
  GVariantPtr owned(g_variant_ref(v));
  while (owned && g_variant_is_of_type(owned.get(), G_VARIANT_TYPE_VARIANT))
    owned.reset(g_variant_get_variant(owned.get()));
  if (owned && g_variant_is_of_type(owned.get(), G_VARIANT_TYPE_UINT32))
    return g_variant_get_uint32(owned.get());
  return std::nullopt;
}

std::optional<uint32_t> portal_color_scheme(GDBusConnection* bus) {
  if (!bus) return std::nullopt;
  // Read is tried only when ReadOne gives no reply or no uint32.
  for (const char* method : {"ReadOne", "Read"}) {
    GErrorPtr error;
    GError* raw = nullptr;
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus, kPortal, kPortalPath, kSettings, method,
        g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs, nullptr, &raw));
    // Adopted straight away so the error is freed whether or not the call succeeded; its content
    // is not used.
    error.reset(raw);
    if (!reply) continue;
    // Child 0 of the reply tuple holds the value.
    GVariantPtr value(g_variant_get_child_value(reply.get(), 0));
    if (auto scheme = as_uint(value.get())) return scheme;
  }
  return std::nullopt;
}

// GSettings aborts on an unknown schema or key, so both are checked first.
GObjectPtr<GSettings> settings_with_key(const char* schema_id, const char* key) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return {};
  CHandle<GSettingsSchema, g_settings_schema_unref> schema(
      g_settings_schema_source_lookup(source, schema_id, TRUE));
  if (!schema || !g_settings_schema_has_key(schema.get(), key)) return {};
  return GObjectPtr<GSettings>::adopt(g_settings_new(schema_id));
}

}  // namespace

ThemeWatcher::ThemeWatcher(std::function<void()> changed) : changed_(std::move(changed)) {
  // Only an existing session bus: starting one for ourselves would outlive us.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Without an address there is no bus and no subscription: read() then uses GSettings alone and
  // changed_ never runs.
  if (!address || !*address) return;
  GError* raw = nullptr;
  bus_ = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorPtr error(raw);
  if (!bus_) return;
  // Matches sender, interface, member and path, and only signals whose first argument is the
  // appearance namespace.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kPortal, kSettings, "SettingChanged", kPortalPath, "org.freedesktop.appearance",
      G_DBUS_SIGNAL_FLAGS_NONE, &ThemeWatcher::on_signal, this, nullptr);
}

ThemeWatcher::~ThemeWatcher() {
  // A zero subscription_ means the subscription was never made.
  if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

void ThemeWatcher::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar*, GVariant* parameters, gpointer self) {
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The &s strings borrow from parameters, while v returns a new reference that owned releases.
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  GVariantPtr owned(value);
  if (key && std::strcmp(key, "color-scheme") == 0) {
    auto* watcher = static_cast<ThemeWatcher*>(self);
    if (watcher->changed_) watcher->changed_();
  }
}

window::ThemeSources ThemeWatcher::read() {
  window::ThemeSources sources;
  // A null bus gives no portal value.
  sources.portal_color_scheme = portal_color_scheme(bus_.get());
  if (auto s = settings_with_key("org.gnome.desktop.interface", "color-scheme")) {
    GCharPtr text(g_settings_get_string(s.get(), "color-scheme"));
    if (text) sources.gsettings_color_scheme = text.get();
  }
  if (auto s = settings_with_key("org.gnome.desktop.a11y.interface", "high-contrast"))
    sources.high_contrast = g_settings_get_boolean(s.get(), "high-contrast");
  return sources;
}

void apply_theme(platform::Theme theme) {
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_set(settings, "gtk-application-prefer-dark-theme",
                 theme == platform::Theme::Dark ? TRUE : FALSE, nullptr);
}

}  // namespace nuvrel::platform::gtk
