// Work handed to the GTK main loop from any thread.
#pragma once

#include <functional>

#include "host/platform/ports.h"

namespace nuvrel::platform::gtk {

class GtkMainThread final : public MainThread {
 public:
  // Runs `work` on the default main context: at once when called from the
  // thread that owns it, otherwise soon after.
  void post(std::function<void()> work) override;
};

// Queues `work` for the next loop iteration even on the main thread.
void post_later(std::function<void()> work);

}  // namespace nuvrel::platform::gtk
