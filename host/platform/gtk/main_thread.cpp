#include "host/platform/gtk/main_thread.h"

#include <glib.h>

#include <memory>

namespace nuvrel::platform::gtk {
namespace {

using Work = std::function<void()>;

gboolean run_once(gpointer data) {
  (*static_cast<Work*>(data))();
  return G_SOURCE_REMOVE;
}

// The loop owns the job from here on and frees it through this notify,
// whether or not it ever ran.
void drop(gpointer data) { std::unique_ptr<Work>(static_cast<Work*>(data)); }

}  // namespace

void GtkMainThread::post(Work work) {
  auto job = std::make_unique<Work>(std::move(work));
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, job.release(), drop);
}

void post_later(Work work) {
  auto job = std::make_unique<Work>(std::move(work));
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_once, job.release(), drop);
}

}  // namespace nuvrel::platform::gtk
