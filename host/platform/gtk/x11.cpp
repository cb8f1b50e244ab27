/*
 * Wraps the few Xlib calls the GTK backend needs: reading the Xft.dpi resource and asking an EWMH
 * window manager for a window's frame size before it is mapped. Each entry point first checks that
 * the display is X11 and returns empty or zero otherwise, so callers can use them on any GDK
 * backend. request_frame_extents sends the request to the root window, then polls the window's
 * _NET_FRAME_EXTENTS property through read_extents until the manager fills it in or the wait runs
 * out.
 */
#include "host/platform/gtk/x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <cstdlib>

namespace nuvrel::platform::gtk {

// A null display counts as not X11.
bool is_x11(GdkDisplay* display) { return display && GDK_IS_X11_DISPLAY(display); }

std::optional<double> xft_dpi(GdkDisplay* display) {
  if (!is_x11(display)) return std::nullopt;
  const char* text = XGetDefault(GDK_DISPLAY_XDISPLAY(display), "Xft", "dpi");
  if (!text) return std::nullopt;
  char* end = nullptr;
  const double dpi = std::strtod(text, &end);
  // Text that does not start with a number, or a zero or negative value, counts as unset.
  if (end == text || dpi <= 0) return std::nullopt;
  return dpi;
}

namespace {

// Accepts exactly four 32-bit CARDINAL values; any other type, format or count gives empty. Xlib
// returns format-32 data as an array of long, hence the cast below.
std::optional<window::FrameMetrics> read_extents(::Display* dpy, ::Window xid, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(dpy, xid, property, 0, 4, False, XA_CARDINAL, &type,
                                        &format, &count, &remaining, &data);
  std::optional<window::FrameMetrics> out;
  if (status == Success && type == XA_CARDINAL && format == 32 && count == 4 && data) {
    const auto* v = reinterpret_cast<const long*>(data);
    out = window::FrameMetrics{static_cast<int>(v[0]), static_cast<int>(v[1]),
                               static_cast<int>(v[2]), static_cast<int>(v[3]), 0};
  }
  // Freed whether or not the property matched.
  if (data) XFree(data);
  return out;
}

}  // namespace

// Blocks the calling thread while it waits for the manager.
window::FrameMetrics request_frame_extents(GdkWindow* window) {
  GdkDisplay* display = window ? gdk_window_get_display(window) : nullptr;
  if (!is_x11(display)) return {};
  GdkScreen* screen = gdk_window_get_screen(window);
  if (!gdk_x11_screen_supports_net_wm_hint(
          screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
    return {};
  ::Display* dpy = GDK_DISPLAY_XDISPLAY(display);
  const ::Window xid = GDK_WINDOW_XID(window);
  const Atom extents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);

  // As EWMH requires, the request is a client message naming the window, sent to the root window
  // with substructure masks so the manager receives it.
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = xid;
  request.xclient.message_type = XInternAtom(dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  XSendEvent(dpy, GDK_WINDOW_XID(gdk_screen_get_root_window(screen)), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &request);
  // The manager answers by setting the property; give it up to a second.
  for (int i = 0; i < 100; ++i) {
    // XSync sends the request and waits for the server, so a property the manager has set is
    // visible to the read that follows.
    XSync(dpy, False);
    if (auto metrics = read_extents(dpy, xid, extents)) return *metrics;
    g_usleep(10 * 1000);
  }
  // A timeout gives zero metrics, the same as a manager without support.
  return {};
}

}  // namespace nuvrel::platform::gtk
