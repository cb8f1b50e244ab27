// Another X client that drags a file: a small window whose whole area is a
// drag source offering one file as text/uri-list. The test drives the
// pointer with xdotool.
//   nuvrel_drag_source PATH X Y
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

const char* file_path = nullptr;

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(file_path, nullptr, &error);
  if (!uri) {
    std::fprintf(stderr, "drag source: %s\n", error->message);
    g_error_free(error);
    return;
  }
  gchar* uris[] = {uri, nullptr};
  gtk_selection_data_set_uris(data, uris);
  g_free(uri);
}

void on_mapped(GtkWidget*, GdkEvent*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PATH X Y\n", argv[0]);
    return 2;
  }
  file_path = argv[1];
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "DragSource");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 150);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  static const GtkTargetEntry kUriList = {const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, &kUriList, 1, GDK_ACTION_COPY);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_data_get), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
