// The few X11 queries GTK does not offer. Kept apart: Xlib's macros clash
// with ordinary C++ names.
#pragma once

#include <gdk/gdk.h>

#include <optional>

#include "host/window/placement.h"

namespace nuvrel::platform::gtk {

bool is_x11(GdkDisplay* display);

// `Xft.dpi` from the X resources; absent when unset or not on X11.
std::optional<double> xft_dpi(GdkDisplay* display);

// Asks the window manager what frame it would give `window` (realized, not
// yet mapped) and waits briefly for the answer. Zero without a manager that
// supports the request.
window::FrameMetrics request_frame_extents(GdkWindow* window);

}  // namespace nuvrel::platform::gtk
