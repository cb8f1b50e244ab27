// Shows the built fallback page in a real WebKitWebView, served by the asset
// scheme through the engine integration at http://tolvane.localhost/, and
// checks what the user sees and where the page goes. The remote address in
// the page is pointed at a second local page so the forward can be followed
// without a network. Prints every failed check; exit 1 on any.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "context/assets.h"
#include "host/assets/asset_scheme.h"
#include "host/platform/gtk/integration.h"

using nlohmann::json;
using namespace nuvrel;
using namespace nuvrel::platform::gtk;

namespace {

constexpr const char* kBase = "http://tolvane.localhost/";
// The address that replaces the fallback page's remote one. ForwardingTable serves it as a minimal
// page titled "remote".
constexpr const char* kRemote = "http://tolvane.localhost/remote.html";

// The compiled-in table, with the remote address of the fallback page moved
// to a second local page.
class ForwardingTable final : public AssetProvider {
 public:
  // Copies the built index.html and replaces every occurrence of NUVREL_REMOTE_URL with kRemote,
  // counting as it goes. The search resumes one character past each hit. If the built table lacks
  // index.html, page_ stays empty and replaced_ stays 0.
  ForwardingTable() : built_(make_asset_provider(asset_table_descriptor())) {
    page_ = built_->get("/index.html").value_or("");
    const std::string remote = NUVREL_REMOTE_URL;
    for (std::size_t at = page_.find(remote); at != std::string::npos;
         at = page_.find(remote, at + 1)) {
      page_.replace(at, remote.size(), kRemote);
      ++replaced_;
    }
  }
  std::optional<std::string> get(std::string_view path) const override {
    if (path == "/index.html") return page_;
    if (path == "/remote.html") return std::string("<!DOCTYPE html><title>remote</title>");
    return std::nullopt;
  }
  int replaced() const { return replaced_; }

 private:
  std::unique_ptr<AssetProvider> built_;
  std::string page_;
  int replaced_ = 0;
};

struct Probe {
  ForwardingTable table;
  // The window origin for kBase, handed to the asset handler with every request.
  std::string origin = host::window_origin(kBase, false);
  std::unique_ptr<EngineIntegration> integration;
  WebKitWebView* view = nullptr;
  std::mutex mutex;
  std::vector<std::string> served;  // asset paths in order, endpoint thread
  std::vector<std::string> failures;
  // A referenced decision for the forward to kRemote, held until the fallback page has been
  // checked. release_forward uses it and drops the reference.
  WebKitPolicyDecision* held_forward = nullptr;
  // Once true, on_decide_policy lets the forward through.
  bool fallback_checked = false;
  bool done = false;
};
// Points at main's Probe, set before any callback can run.
Probe* probe = nullptr;

void check(bool ok, const std::string& what) {
  if (!ok) probe->failures.push_back(what);
}

// Runs once, because both the remote-page check and the 120 s guard may call it.
void finish() {
  if (probe->done) return;
  probe->done = true;
  gtk_main_quit();
}

// Logs each request under the lock, then maps the URL to its asset address. A URL that cannot be
// mapped is passed to the handler as an empty URL.
void on_tolvane(http::Request request, std::optional<std::string>, Respond respond) {
  auto address = host::to_asset_scheme_address(request.url, false);
  {
    std::lock_guard lock(probe->mutex);
    probe->served.push_back(request.method + " " + request.url);
  }
  request.url = address.value_or("");
  respond(host::handle_asset_request(request, probe->table, {}, probe->origin));
}

// Answers every ipc request with 404, since this probe checks no ipc behaviour.
void on_ipc(http::Request, std::optional<std::string>, Respond respond) {
  http::Response response;
  response.status = 404;
  respond(std::move(response));
}

// The callback is moved to the heap and owned by the completion handler through a unique_ptr, so
// it is freed on both the success and the failure path. The result is a parsed JSON value, which
// is discarded if the text is not JSON.
template <class Done>
void evaluate(const char* script, Done done) {
  // Owned by the callback from here on.
  Done* callback = std::make_unique<Done>(std::move(done)).release();
  webkit_web_view_evaluate_javascript(
      probe->view, script, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          check(false, std::string("script failed: ") + error->message);
          g_error_free(error);
          (*done)(json());
          return;
        }
        char* text = jsc_value_to_string(value);
        json parsed = json::parse(text, nullptr, false);
        g_free(text);
        g_object_unref(value);
        (*done)(parsed);
      },
      callback);
}

// What the fallback page shows, read from the live document.
constexpr const char* kFallbackFacts = R"JS(JSON.stringify((function () {
  var body = getComputedStyle(document.body);
  var spinnerEl = document.querySelector('.spinner');
  var spinner = getComputedStyle(spinnerEl);
  var texts = document.querySelectorAll('p');
  var link = document.querySelector('a');
  var box = document.querySelector('.box').getBoundingClientRect();
  return {
    lang: document.documentElement.lang, title: document.title, charset: document.characterSet,
    background: body.backgroundColor, color: body.color, font: body.fontFamily,
    display: body.display, place: body.placeItems, height: document.body.clientHeight,
    viewport: innerHeight, viewportWidth: innerWidth,
    boxCenterX: box.left + box.width / 2, boxCenterY: box.top + box.height / 2,
    ringWidth: spinner.width, ringHeight: spinner.height, ringCenterX: spinnerEl.offsetLeft + spinnerEl.offsetWidth / 2,
    // Layout boxes, not the turning ring's transformed bounds.
    gap: texts[0].offsetTop - (spinnerEl.offsetTop + spinnerEl.offsetHeight),
    radius: spinner.borderTopLeftRadius, borderWidth: spinner.borderRightWidth,
    borderColor: spinner.borderRightColor, borderTop: spinner.borderTopColor,
    duration: spinner.animationDuration, timing: spinner.animationTimingFunction,
    iterations: spinner.animationIterationCount, animation: spinner.animationName,
    text: texts[0].textContent, linkText: link.textContent, href: link.href,
    linkColor: getComputedStyle(link).color, history: history.length
  };
})()))JS";

// Compares each computed value with the expected one and reports both on a mismatch. A missing key
// reads as null and fails.
void check_fallback(const json& facts) {
  if (!facts.is_object()) return;
  auto expect = [&](const char* key, const json& value) {
    check(facts.value(key, json()) == value,
          std::string(key) + ": " + facts.value(key, json()).dump() + " != " + value.dump());
  };
  expect("lang", "fr");
  expect("title", "Nuvrel");
  expect("charset", "UTF-8");
  expect("background", "rgb(17, 20, 29)");
  expect("color", "rgb(233, 236, 244)");
  expect("font", "\"Segoe UI\", system-ui, sans-serif");
  expect("display", "grid");
  expect("place", "center");
  expect("ringWidth", "44px");
  expect("ringHeight", "44px");
  expect("gap", 16);
  expect("radius", "50%");
  expect("borderWidth", "3px");
  expect("borderColor", "rgba(139, 92, 246, 0.25)");
  expect("borderTop", "rgb(139, 92, 246)");
  expect("duration", "0.7s");
  expect("timing", "linear");
  expect("iterations", "infinite");
  expect("text", "Connexion \xC3\xA0 Nuvrel\xE2\x80\xA6");
  expect("linkText", "Ouvrir Nuvrel");
  expect("href", kRemote);
  expect("linkColor", "rgb(139, 92, 246)");
  expect("history", 1);
  // The defaults 0 and -1 differ, so a missing height or viewport fails too.
  check(facts.value("height", 0) == facts.value("viewport", -1), "body does not fill the view");
  // Centred in the view, the ring centred over the text.
  const double cx = facts.value("viewportWidth", 0.0) / 2, cy = facts.value("viewport", 0.0) / 2;
  check(std::abs(facts.value("boxCenterX", 0.0) - cx) <= 1, "block not centred horizontally");
  check(std::abs(facts.value("boxCenterY", 0.0) - cy) <= 1, "block not centred vertically");
  check(std::abs(facts.value("ringCenterX", 0.0) - cx) <= 1, "ring not centred");
}

// Does nothing when no decision is held. It is called from the snapshot callback and again in
// main, so a decision still held when the loop ends is used and unreferenced.
void release_forward() {
  if (!probe->held_forward) return;
  webkit_policy_decision_use(probe->held_forward);
  g_object_unref(probe->held_forward);
  probe->held_forward = nullptr;
}

// Checks one pixel of the visible page, then lets the forward go.
void check_snapshot_then_release() {
  webkit_web_view_get_snapshot(
      probe->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!surface) {
          check(false, std::string("snapshot failed: ") + error->message);
          g_error_free(error);
        } else {
          cairo_surface_flush(surface);
          const unsigned char* data = cairo_image_surface_get_data(surface);
          const int stride = cairo_image_surface_get_stride(surface);
          // ARGB32, little endian: B G R A. A corner far from the text.
          const unsigned char* px = data + 4 * stride + 4 * 4;
          char seen[32];
          // Bytes 2, 1 and 0 are red, green and blue. #11141d is the hex form of rgb(17, 20, 29),
          // the background expected in check_fallback.
          std::snprintf(seen, sizeof seen, "#%02x%02x%02x", px[2], px[1], px[0]);
          check(std::string(seen) == "#11141d", std::string("background pixel ") + seen);
          cairo_surface_destroy(surface);
        }
        // Set even when the snapshot fails, so the forward still goes ahead and the run can end.
        probe->fallback_checked = true;
        release_forward();
      },
      nullptr);
}

// Only navigation actions are looked at. Returning TRUE for the first forward to kRemote tells
// WebKit the decision is handled, so the navigation waits until release_forward uses it.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (std::string(uri) == kRemote && !probe->fallback_checked) {
    // Hold the forward until the fallback page has been looked at.
    probe->held_forward = WEBKIT_POLICY_DECISION(g_object_ref(decision));
    return TRUE;
  }
  return FALSE;
}

// On the fallback page it reads the facts, then takes the snapshot, which releases the forward. On
// the remote page it checks the history and ends the run.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const std::string uri = webkit_web_view_get_uri(view);
  if (uri == kBase) {
    evaluate(kFallbackFacts, [](const json& facts) {
      check_fallback(facts);
      check_snapshot_then_release();
    });
  } else if (uri == kRemote) {
    // No back item and a history length of 1 show that the forward replaced the fallback entry
    // instead of adding to it.
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view);
    check(webkit_back_forward_list_get_back_item(list) == nullptr,
          "the fallback page stayed in the back history");
    evaluate("JSON.stringify([history.length, document.title])", [](const json& facts) {
      check(facts == json::array({1, "remote"}),
            "after the forward: " + facts.dump() + " (history length, title)");
      finish();
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  Probe state;
  probe = &state;
  // Expects exactly two rewritten occurrences. Any other count is reported, and the run continues.
  check(state.table.replaced() == 2, "the fallback page names the remote address " +
                                         std::to_string(state.table.replaced()) +
                                         " times, not twice (link and forward)");

  auto integration = EngineIntegration::create({on_ipc, on_tolvane, [](PageMessage) {}});
  if (!integration) {
    std::fprintf(stderr, "%s\n", integration.error().c_str());
    return 2;
  }
  state.integration = std::move(integration.value());
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  if (auto ready = state.integration->prepare_context(context, data); !ready) {
    std::fprintf(stderr, "%s\n", ready.error().c_str());
    return 2;
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  state.view = WEBKIT_WEB_VIEW(view);
  // No start-up scripts are given, so the page runs as built.
  if (auto attached = state.integration->attach_view("main", state.view, content, {}); !attached) {
    std::fprintf(stderr, "%s\n", attached.error().c_str());
    return 2;
  }
  // Connected before the first load so the forward and both finishes are seen.
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(state.view, kBase);

  // Guards against a hang only; no check depends on time.
  g_timeout_add_seconds(
      120,
      [](gpointer) -> gboolean {
        check(false, "the pages did not finish loading");
        finish();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  // Returns after finish, whether the remote check completed or the guard fired.
  gtk_main();

  {
    std::lock_guard lock(state.mutex);
    // Exactly two requests must be served, in order: the fallback page and the remote page. An
    // extra asset request or a repeated load fails.
    const std::vector<std::string> expected = {std::string("GET ") + kBase,
                                               std::string("GET ") + kRemote};
    if (state.served != expected) {
      std::string seen;
      for (const auto& s : state.served) seen += " [" + s + "]";
      check(false, "requests served:" + seen);
    }
  }
  // Uses a forward still held if the guard ended the run first.
  release_forward();
  gtk_widget_destroy(window);
  state.integration.reset();
  g_object_unref(content);
  g_object_unref(context);
  g_object_unref(data);
  for (const auto& failure : state.failures) std::fprintf(stderr, "FAILED: %s\n", failure.c_str());
  std::fprintf(stderr, "%s\n", state.failures.empty() ? "all checks hold" : "");
  return state.failures.empty() ? 0 : 1;
}
