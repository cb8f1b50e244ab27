// Small X client for the window tests.
//   xhelper wait TITLE SECONDS   wait until a viewable window with that title exists
//   xhelper geometry TITLE       "inner W H at X Y frame L R T B"
//   xhelper close TITLE          ask the window to close (WM_DELETE_WINDOW)
//   xhelper dock HEIGHT          a bottom dock reserving HEIGHT pixels; runs until killed
//   xhelper prop TITLE NAME      print a text property of the window
//   xhelper id TITLE             print the window's id
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

Display* dpy = nullptr;

// Windows come and go while the tree is walked; such errors are expected.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

std::string text_property(Window w, const char* name) {
  Atom prop = XInternAtom(dpy, name, False);
  Atom type;
  int format;
  unsigned long n, rest;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(dpy, w, prop, 0, 1024, False, AnyPropertyType, &type, &format, &n, &rest,
                         &data) == Success &&
      data && format == 8)
    out.assign(reinterpret_cast<char*>(data), n);
  if (data) XFree(data);
  return out;
}

std::string title_of(Window w) {
  std::string t = text_property(w, "_NET_WM_NAME");
  return t.empty() ? text_property(w, "WM_NAME") : t;
}

// The largest viewable window with that title (GTK also names a tiny
// leader window after the program).
Window find(Window root, const std::string& title, int* best_area) {
  Window found = 0, parent, *children = nullptr;
  unsigned n = 0;
  XWindowAttributes a;
  if (XGetWindowAttributes(dpy, root, &a) && a.map_state == IsViewable && title_of(root) == title &&
      a.width * a.height > *best_area) {
    *best_area = a.width * a.height;
    found = root;
  }
  if (XQueryTree(dpy, root, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n; ++i)
      if (Window w = find(children[i], title, best_area)) found = w;
    if (children) XFree(children);
  }
  return found;
}

Window find(const std::string& title) {
  int area = 0;
  return find(DefaultRootWindow(dpy), title, &area);
}

long cardinal(Window w, const char* name, int index) {
  Atom type;
  int format;
  unsigned long n, rest;
  unsigned char* data = nullptr;
  long v = 0;
  if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 16, False, XA_CARDINAL, &type,
                         &format, &n, &rest, &data) == Success &&
      data && static_cast<int>(n) > index)
    v = reinterpret_cast<long*>(data)[index];
  if (data) XFree(data);
  return v;
}

int dock(int height) {
  const int sw = DisplayWidth(dpy, 0), sh = DisplayHeight(dpy, 0);
  Window w =
      XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, sh - height, sw, height, 0, 0, 0x336699);
  Atom type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
  long strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, sw - 1};
  XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(strut), 12);
  XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(strut), 4);
  XStoreName(dpy, w, "dock");
  XMapWindow(dpy, w);
  XFlush(dpy);
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  dpy = XOpenDisplay(nullptr);
  if (!dpy) return 3;
  XSetErrorHandler(ignore_errors);
  const std::string cmd = argv[1];
  if (cmd == "dock") return dock(std::atoi(argv[2]));
  const std::string title = argv[2];
  if (cmd == "wait") {
    const int tenths = (argc > 3 ? std::atoi(argv[3]) : 30) * 10;
    for (int i = 0; i < tenths; ++i) {
      if (find(title)) return 0;
      usleep(100 * 1000);
    }
    return 1;
  }
  Window w = find(title);
  if (!w) {
    std::fprintf(stderr, "no window titled %s\n", title.c_str());
    return 1;
  }
  if (cmd == "geometry") {
    XWindowAttributes a;
    XGetWindowAttributes(dpy, w, &a);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    std::printf("inner %d %d at %d %d frame %ld %ld %ld %ld\n", a.width, a.height, x, y,
                cardinal(w, "_NET_FRAME_EXTENTS", 0), cardinal(w, "_NET_FRAME_EXTENTS", 1),
                cardinal(w, "_NET_FRAME_EXTENTS", 2), cardinal(w, "_NET_FRAME_EXTENTS", 3));
    return 0;
  }
  if (cmd == "id") {
    std::printf("%lu\n", w);
    return 0;
  }
  if (cmd == "prop" && argc > 3) {
    std::printf("%s\n", text_property(w, argv[3]).c_str());
    return 0;
  }
  if (cmd == "close") {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &e);
    XFlush(dpy);
    return 0;
  }
  return 2;
}
