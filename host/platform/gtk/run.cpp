#include <gtk/gtk.h>

#include "host/app.h"

namespace nuvrel::host {

// Placeholder until the window lands: shows an empty window titled from the config.
Result<void> run(Builder, Context context) {
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), context.config.windows.front().title.c_str());
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return {};
}

}  // namespace nuvrel::host
