/*
 * Builds a modal error dialog from the runtime text as Pango markup. Each of its labels has link
 * activation routed to the desktop's default URI handler.
 */
#include "host/platform/gtk/error_dialog.h"

#include <gtk/gtk.h>

#include "host/platform/gtk/gobject_ptr.h"
#include "host/window/runtime.h"

namespace nuvrel::platform::gtk {
namespace {

// Returning TRUE marks the link as handled, so GTK's own handler does not also run. A launch
// failure is freed and otherwise ignored.
gboolean open_link(GtkLabel*, const gchar* uri, gpointer) {
  GError* raw = nullptr;
  g_app_info_launch_default_for_uri(uri, nullptr, &raw);
  GErrorPtr error(raw);  // nothing to add if no browser is set up
  return TRUE;
}

void connect_links(GtkWidget* widget, gpointer) {
  if (GTK_IS_LABEL(widget))
    g_signal_connect(widget, "activate-link", G_CALLBACK(open_link), nullptr);
}

}  // namespace

void show_missing_runtime_dialog() {
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, nullptr);
  gtk_window_set_title(GTK_WINDOW(dialog), "Error");
  gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(dialog), window::missing_runtime_text().c_str());
  // Only direct children of the message area are visited, which is where the dialog's text labels
  // sit.
  gtk_container_foreach(
      GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), connect_links,
      nullptr);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace nuvrel::platform::gtk
