/*
 * Serves the "window" and "webview" command groups, which read window, monitor and webview state.
 * handle parses arguments on the calling thread, then posts a task to native_.main_thread; that
 * task finds the target by label, runs the query and calls respond, so replies arrive after handle
 * has returned true. Window reads come from the kQueries table, display reads from display_query
 * and run_display_query, and monitor_json and to_coordinate shape their output and input.
 */
#include "host/commands/window.h"

#include <array>
#include <cmath>
#include <limits>

#include "host/bridge/args.h"
#include "host/bridge/webview_context.h"

namespace nuvrel::host {
namespace {

using platform::Window;

constexpr std::string_view kWindowNotFound = "window not found";
constexpr std::string_view kNoMonitor = "runtime error: failed to get monitor";
constexpr std::string_view kNoCursor = "runtime error: failed to get cursor position";

Json size_json(platform::PhysicalSize s) { return {{"width", s.width}, {"height", s.height}}; }
Json position_json(platform::PhysicalPosition p) { return {{"x", p.x}, {"y", p.y}}; }

using Query = Reply (*)(Window&);

// Commands that read one thing of the addressed window.
const std::array<std::pair<std::string_view, Query>, 21> kQueries = {{
    {"scale_factor", [](Window& w) { return Reply::json(w.scale_factor()); }},
    {"inner_position", [](Window& w) { return Reply::json(position_json(w.inner_position())); }},
    {"outer_position", [](Window& w) { return Reply::json(position_json(w.outer_position())); }},
    {"inner_size", [](Window& w) { return Reply::json(size_json(w.inner_size())); }},
    {"outer_size", [](Window& w) { return Reply::json(size_json(w.outer_size())); }},
    {"is_fullscreen", [](Window& w) { return Reply::json(w.is_fullscreen()); }},
    {"is_minimized", [](Window& w) { return Reply::json(w.is_minimized()); }},
    {"is_maximized", [](Window& w) { return Reply::json(w.is_maximized()); }},
    {"is_focused", [](Window& w) { return Reply::json(w.is_focused()); }},
    {"is_decorated", [](Window& w) { return Reply::json(w.is_decorated()); }},
    {"is_resizable", [](Window& w) { return Reply::json(w.is_resizable()); }},
    {"is_maximizable", [](Window& w) { return Reply::json(w.is_maximizable()); }},
    {"is_minimizable", [](Window& w) { return Reply::json(w.is_minimizable()); }},
    {"is_closable", [](Window& w) { return Reply::json(w.is_closable()); }},
    {"is_visible", [](Window& w) { return Reply::json(w.is_visible()); }},
    {"is_enabled", [](Window& w) { return Reply::json(w.is_enabled()); }},
    {"is_always_on_top", [](Window& w) { return Reply::json(w.is_always_on_top()); }},
    {"title", [](Window& w) { return Reply::json(w.title()); }},
    {"theme",
     [](Window& w) { return Reply::json(w.theme() == platform::Theme::Dark ? "dark" : "light"); }},
    {"current_monitor",
     [](Window& w) {
       auto m = w.current_monitor();
       // A window with no current monitor is an error here, while the display queries below answer
       // null.
       return m ? Reply::json(monitor_json(*m)) : Reply::error(kNoMonitor);
     }},
    {"internal_toggle_maximize",
     [](Window& w) {
       // On a window that cannot be resized this does nothing, yet still replies null.
       if (w.is_resizable()) w.toggle_maximize();
       return Reply::json(nullptr);
     }},
}};

// Commands that need the display, not a window (the label is still checked).
enum class DisplayQuery { Primary, FromPoint, All, Cursor };

std::optional<DisplayQuery> display_query(std::string_view command) {
  if (command == "primary_monitor") return DisplayQuery::Primary;
  if (command == "monitor_from_point") return DisplayQuery::FromPoint;
  if (command == "available_monitors") return DisplayQuery::All;
  if (command == "cursor_position") return DisplayQuery::Cursor;
  return std::nullopt;
}

Reply run_display_query(platform::Display& display, DisplayQuery q, int32_t x, int32_t y) {
  switch (q) {
    case DisplayQuery::Primary: {
      auto m = display.primary_monitor();
      // No primary monitor, or none at the point, gives a null result rather than an error.
      return Reply::json(m ? monitor_json(*m) : Json(nullptr));
    }
    case DisplayQuery::FromPoint: {
      auto m = display.monitor_from_point(x, y);
      return Reply::json(m ? monitor_json(*m) : Json(nullptr));
    }
    case DisplayQuery::All: {
      Json list = Json::array();
      for (const auto& m : display.monitors()) list.push_back(monitor_json(m));
      return Reply::json(list);
    }
    case DisplayQuery::Cursor: {
      auto c = display.cursor_position();
      // A cursor that cannot be read is the only display error.
      if (!c) return Reply::error(kNoCursor);
      return Reply::json(Json{{"x", c->first}, {"y", c->second}});
    }
  }
  // Reached only with a value outside the four enumerators.
  return Reply::error(kNoMonitor);
}

}  // namespace

Json monitor_json(const platform::Monitor& m) {
  return {
      {"name", m.name ? Json(*m.name) : Json(nullptr)},
      {"size", size_json(m.bounds.size)},
      {"position", position_json(m.bounds.position)},
      {"workArea",
       {{"position", position_json(m.work_area.position)}, {"size", size_json(m.work_area.size)}}},
      {"scaleFactor", m.scale_factor}};
}

int32_t to_coordinate(double value) {
  // NaN becomes 0; other values truncate toward zero and clamp to the int32 range: 12.9 gives 12,
  // -3.7 gives -3, 1e12 gives 2147483647, and minus infinity gives the minimum.
  if (std::isnan(value)) return 0;
  value = std::trunc(value);
  // Both bounds are exactly representable as doubles, so the comparisons are exact and the cast
  // below stays in range.
  if (value <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (value >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

bool WindowGroup::handle(std::string_view command, Invocation& call) {
  Args args(call.request, command);
  auto refuse = [&call](const std::string& text) {
    call.respond(Reply::error(text));
    return true;
  };
  if (command == "get_all_windows") {
    // The labels are read on the main thread; the task uses its own copies of native_ and respond,
    // not call.
    native_.main_thread->post([native = native_, respond = call.respond] {
      respond(Reply::json(native.window_labels()));
    });
    return true;
  }
  Query query = nullptr;
  // A linear scan of the 21 names.
  for (const auto& [name, q] : kQueries)
    if (name == command) query = q;
  auto display = display_query(command);
  // Commands of neither kind are left unhandled, with no reply.
  if (!query && !display) return false;

  // A malformed label is refused before anything is posted; a missing one is allowed.
  auto label = args.optional<std::string>("label");
  if (!label) return refuse(label.error());
  int32_t x = 0, y = 0;
  // x and y are required only for monitor_from_point, and pass through to_coordinate.
  if (display == DisplayQuery::FromPoint) {
    auto px = args.required<double>("x");
    if (!px) return refuse(px.error());
    auto py = args.required<double>("y");
    if (!py) return refuse(py.error());
    x = to_coordinate(*px);
    y = to_coordinate(*py);
  }
  // With no label the caller's window is addressed; with no calling webview the empty label is
  // looked up.
  std::string target =
      label->value_or(call.caller.webview ? call.caller.webview->window_label() : std::string());
  native_.main_thread->post(
      [native = native_, respond = call.respond, target, query, display, x, y] {
        Window* window = native.find_window(target);
        // The window must exist even for display queries, so an unknown label fails them too.
        if (!window) return respond(Reply::error(kWindowNotFound));
        // display is set whenever query is null, since handle returned false when both were
        // missing.
        respond(query ? query(*window) : run_display_query(*native.display, *display, x, y));
      });
  return true;
}

bool WebviewGroup::handle(std::string_view command, Invocation& call) {
  if (command == "get_all_webviews") {
    native_.main_thread->post([native = native_, respond = call.respond] {
      Json list = Json::array();
      for (const auto& view : native.webviews())
        list.push_back({{"window_label", view->window_label()}, {"label", view->label()}});
      respond(Reply::json(list));
    });
    return true;
  }
  auto refuse = [&call](const std::string& text) {
    call.respond(Reply::error(text));
    return true;
  };
  const bool position = command == "webview_position";
  // Only webview_position and webview_size remain; other commands are left unhandled.
  if (!position && command != "webview_size") return false;
  auto label = Args(call.request, command).optional<std::string>("label");
  if (!label) return refuse(label.error());
  std::string target =
      label->value_or(call.caller.webview ? call.caller.webview->label() : std::string());
  native_.main_thread->post([native = native_, respond = call.respond, target, position] {
    // The first webview with the label answers; if none matches the reply is an error.
    for (const auto& view : native.webviews()) {
      if (view->label() != target) continue;
      auto& v = view->view();
      return respond(Reply::json(position ? position_json(v.position()) : size_json(v.size())));
    }
    respond(Reply::error("webview not found"));
  });
  return true;
}

}  // namespace nuvrel::host
