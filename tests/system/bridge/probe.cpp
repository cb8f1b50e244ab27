// Runs the page bridge in a real WebKitGTK view: the start-up scripts, both
// transports, channels and the channel data queue, wired to a test command
// set instead of the access check. The page under pages/ runs its checks
// and reports them through the bridge itself; the probe exits 0 when every
// check held, 1 otherwise.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "host/bridge/args.h"
#include "host/bridge/channel.h"
#include "host/bridge/startup_scripts.h"
#include "host/bridge/transport.h"
#include "host/bridge/webview_context.h"
#include "host/platform/gtk/integration.h"
#include "support/random.h"
#include "support/z85.h"

using namespace nuvrel;
using namespace nuvrel::host;
using nuvrel::platform::gtk::EngineIntegration;
using nuvrel::platform::gtk::PageMessage;

namespace {

// The real view behind platform::Webview: scripts hop to the main thread.
class ProbeView final : public platform::Webview {
 public:
  // Keeps a reference to the integration, so the integration must outlive this view; main resets
  // the webview context, which holds this view, before it resets the integration.
  ProbeView(EngineIntegration& integration, WebKitWebView* view)
      : integration_(integration), view_(view) {}

  // Both labels are "main", the same name that main passes to startup_scripts and attach_view, and
  // the name on_ipc and on_message compare against.
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return label_; }
  // Commands can arrive on the endpoint's thread, so the script is not run here. It is posted to
  // the default main context and run on the main thread, or right away when the caller already
  // owns that context. The call always reports success; an evaluation failure is only printed to
  // stderr.
  Result<void> evaluate(std::string script, uint64_t frame_id) override {
    struct Job {
      ProbeView* self;
      std::string script;
      uint64_t frame_id;
    };
    // The job owns its own copy of the script, so the text stays alive until the main thread runs
    // it. The unique_ptr is released to GLib, and the destroy notify takes it back, so the job is
    // freed once after the callback.
    auto job = std::make_unique<Job>(Job{this, std::move(script), frame_id});
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* j = static_cast<Job*>(data);
          // frame_id picks the frame that gets the script; 0 stands for the main frame, as
          // on_message passes it.
          auto done = j->self->integration_.evaluate(j->self->view_, j->frame_id, j->script);
          if (!done) std::fprintf(stderr, "evaluate: %s\n", done.error().c_str());
          // Returning G_SOURCE_REMOVE runs the job a single time.
          return G_SOURCE_REMOVE;
        },
        job.release(), [](gpointer data) { std::unique_ptr<Job> owned(static_cast<Job*>(data)); });
    return {};
  }
  // Geometry is not used by the probe, so position and size both return default values.
  platform::PhysicalPosition position() override { return {}; }
  platform::PhysicalSize size() override { return {}; }

 private:
  std::string label_ = "main";
  EngineIntegration& integration_;
  WebKitWebView* view_;
};

// Holds state shared by the free-function callbacks, which get no user data. key is the invoke key
// put into the start-up scripts, and dispatch drops any request that does not carry it.
struct Probe {
  std::string key;
  std::unique_ptr<EngineIntegration> integration;
  std::shared_ptr<WebviewContext> webview;
  ChannelGroup channels;

  std::mutex mutex;  // commands arrive on the endpoint's thread and the main thread
  // A description of the most recent command other than the last and counters queries. The page
  // can then ask what the host saw for its previous request.
  Json last_request;
  // Read back by plugin:test|counters; every key that bump is given must already be here.
  Json counters = {
      {"dropped", 0}, {"fetches", 0}, {"flaky", 0}, {"drag_start", 0}, {"drag_max", 0}};
  // Starts at 1, so a run that quits without a passing report fails. It is atomic because finish
  // may set it from either thread.
  std::atomic<int> exit_code{1};
};

Probe probe;

// Takes the lock because counters are updated from both the endpoint's thread and the main thread.
void bump(const char* name) {
  std::lock_guard lock(probe.mutex);
  probe.counters[name] = probe.counters[name].get<int>() + 1;
}

// A JSON text of exactly `size` bytes: a string, or an array holding one.
std::string sized_json(std::size_t size, bool array) {
  // wrap counts the bytes that are not fill: 2 quotes, or 2 quotes plus 2 brackets. For size 10
  // with array set, the fill is 6 bytes, giving ["aaaaaa"] of exactly 10 bytes. Sizes below wrap
  // give an empty fill, so the text is longer than asked: size 1 with array gives [""], which is 4
  // bytes.
  std::size_t wrap = array ? 4 : 2;
  std::string fill(size > wrap ? size - wrap : 0, 'a');
  return array ? "[\"" + fill + "\"]" : "\"" + fill + "\"";
}

// Byte i holds i mod 256, so any body of 256 bytes or more contains every byte value, NUL
// included, and the page can check each position.
Bytes sized_bytes(std::size_t size) {
  Bytes out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(i % 256);
  return out;
}

// Turns a request into JSON the page can compare. A bytes body becomes an array of numbers, and a
// missing header becomes null rather than an empty string.
Json describe(const CommandRequest& r, const Caller& c) {
  Json body;
  if (r.has_bytes_body()) {
    body = Json::array();
    for (unsigned char b : std::get<Bytes>(r.body)) body.push_back(b);
  } else {
    body = std::get<Json>(r.body);
  }
  auto header = [&](const char* name) -> Json {
    auto v = r.headers.get(name);
    return v ? Json(std::string(*v)) : Json();
  };
  return {{"cmd", r.cmd},
          {"transport", c.transport == Transport::Request ? "request" : "message"},
          {"bytes", r.has_bytes_body()},
          {"body", body},
          {"contentType", header("Content-Type")},
          {"xTest", header("X-Test")},
          {"callbackHeader", header("Tolvane-Callback")},
          {"callback", r.callback},
          {"origin", r.url.origin()}};
}

// The quit is queued with g_idle_add, so gtk_main_quit runs on the main thread even when finish is
// called from the endpoint's thread. exit_code is set before the quit is queued.
void finish(int code) {
  probe.exit_code = code;
  g_idle_add(
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

// Stands in for the access check: the key comparison, then a test command set.
void dispatch(CommandRequest request, Caller caller, Responder respond) {
  // A request with the wrong key is counted and never answered, because respond is not called.
  if (request.invoke_key != probe.key) {
    bump("dropped");
    return;
  }
  const std::string cmd = request.cmd;
  // The last and counters queries do not overwrite the record, so they report on the request
  // before them.
  if (cmd != "plugin:test|last" && cmd != "plugin:test|counters") {
    std::lock_guard lock(probe.mutex);
    probe.last_request = describe(request, caller);
  }
  // Takes the text after '|', for example "plugin:test|sized" becomes "sized". When there is no
  // '|', find gives npos, and npos + 1 wraps to 0, so the whole command is used.
  const std::string name = cmd.substr(cmd.find('|') + 1);
  // Built before any branch runs. The fetch branch moves request away after this and does not use
  // args.
  Args args(request, name);

  if (cmd == kFetchCommand) {
    bump("fetches");
    Invocation call{std::move(request), std::move(caller), std::move(respond)};
    // The channel group takes over the request, caller and responder, so they are moved into the
    // invocation.
    probe.channels.handle("fetch", call);
  } else if (cmd == "plugin:test|echo") {
    if (request.has_bytes_body()) {
      respond(Reply::bytes(std::get<Bytes>(request.body)));
    } else {
      respond(Reply::json(std::get<Json>(request.body)));
    }
  } else if (cmd == "plugin:test|last") {
    std::lock_guard lock(probe.mutex);
    respond(Reply::json(probe.last_request));
  } else if (cmd == "plugin:test|counters") {
    std::lock_guard lock(probe.mutex);
    respond(Reply::json(probe.counters));
  } else if (cmd == "plugin:test|fail") {
    respond(Reply::error("boom"));
  } else if (cmd == "plugin:test|flaky") {
    bump("flaky");
    // A body that says JSON but is not: the page must switch transports.
    if (caller.transport == Transport::Request) {
      // The body is labelled as JSON but does not parse.
      respond(Reply::json_text("{broken"));
    } else {
      respond(Reply::json({{"via", "message"}}));
    }
  } else if (cmd == "plugin:test|bytes" || cmd == "plugin:test|sized" ||
             cmd == "plugin:test|park") {
    // A missing or wrongly typed size is answered with the error text from Args.
    auto size = args.required<uint32_t>("size");
    if (!size) return respond(Reply::error(size.error()));
    if (cmd == "plugin:test|bytes") return respond(Reply::bytes(sized_bytes(*size)));
    if (cmd == "plugin:test|sized") return respond(Reply::json_text(sized_json(*size, true)));
    // Parks a plain JSON string, not an array, in the global channel data queue. The reply carries
    // only the numeric id it was stored under.
    uint32_t id = ChannelDataQueue::global().store(Reply::json_text(sized_json(*size, false)));
    respond(Reply::json(id));
  } else if (cmd == "plugin:test|channel") {
    // The channel is opened from the page's onMessage value and bound to this caller.
    auto channel = args.required_with<std::shared_ptr<Channel>>(
        "onMessage", [&](const Json& v) { return Channel::open(v, caller); });
    if (!channel) return respond(Reply::error(channel.error()));
    auto messages = args.required<std::vector<Json>>("messages");
    if (!messages) return respond(Reply::error(messages.error()));
    for (const Json& m : *messages) {
      // Each message must have a size and a kind. Kind "bytes" sends raw bytes; any other kind
      // sends a JSON string of that size.
      std::size_t size = m.at("size").get<std::size_t>();
      Result<void> sent = m.at("kind") == "bytes" ? (*channel)->send_bytes(sized_bytes(size))
                                                  : (*channel)->send_json(sized_json(size, false));
      // Stops at the first send that fails and answers with its error, leaving the rest of the
      // messages unsent.
      if (!sent) return respond(Reply::error(sent.error()));
    }
    channel->reset();  // releasing the host side sends the end message
    respond(Reply::json(nullptr));
  } else if (cmd == "plugin:test|replay") {
    // Delivers a reply the way the message transport does for a page that
    // did not block channels, to callbacks the page registered.
    auto callback = args.required<uint32_t>("callback");
    // All three arguments are required. A missing one of any of them gets the same generic error.
    auto error = args.required<uint32_t>("error");
    auto size = args.required<uint32_t>("size");
    if (!callback || !error || !size) return respond(Reply::error("bad replay"));
    // Only the command name, callback and error ids are filled in. message_responder sends the
    // reply through the webview context to the frame the command came from. The replay command
    // itself is answered separately with null.
    IpcMessage message;
    message.request.cmd = "plugin:test|sized";
    message.request.callback = *callback;
    message.request.error = *error;
    message_responder(probe.webview, caller.frame_id,
                      message)(Reply::json_text(sized_json(*size, true)));
    respond(Reply::json(nullptr));
  } else if (cmd == "plugin:window|start_dragging" ||
             cmd == "plugin:window|internal_toggle_maximize") {
    // Each window command is counted under its own key and then refused with an ACL-style error,
    // so the page can see through counters how many times each was sent.
    bump(name == "start_dragging" ? "drag_start" : "drag_max");
    respond(Reply::error("Command " + cmd + " not allowed by ACL"));
  } else if (cmd == "plugin:test|report") {
    // The report body holds a failures array of strings and a passed count.
    Json body = std::get<Json>(request.body);
    for (const Json& f : body.value("failures", Json::array())) {
      std::printf("FAIL %s\n", f.get<std::string>().c_str());
    }
    std::printf("%d checks passed, %zu failed\n", body.value("passed", 0),
                body.value("failures", Json::array()).size());
    std::fflush(stdout);
    // The reply goes out before finish queues the quit.
    respond(Reply::json(nullptr));
    // The exit code is 0 only when there are no failures and at least one check passed, so an
    // empty report counts as a failure.
    finish(body.value("failures", Json::array()).empty() && body.value("passed", 0) > 0 ? 0 : 1);
  } else {
    respond(Reply::error("unknown command " + cmd));
  }
}

// Reads the file from the pages directory fixed at build time. A file that cannot be opened gives
// an empty string, so on_tolvane answers 404 for it, and also for an empty page file.
std::string read_page(const std::string& name) {
  std::ifstream in(std::string(NUVREL_BRIDGE_PAGES) + "/" + name, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void on_tolvane(http::Request request, std::optional<std::string>, platform::gtk::Respond respond) {
  http::Response r;
  std::string path = request.url.substr(std::string_view("http://tolvane.localhost/").size());
  path = path.substr(0, path.find('?'));
  bool known = path == "index.html" || path == "message.html" || path == "opaque.html";
  std::string text = known ? read_page(path) : "";
  if (text.empty()) {
    r.status = 404;
  } else {
    r.headers.add("Content-Type", "text/html");
    r.body = std::move(text);
  }
  respond(std::move(r));
}

void on_ipc(http::Request request, std::optional<std::string> webview,
            platform::gtk::Respond respond) {
  // Only requests from the view labelled "main" get the probe's context; any other label gets
  // nullptr.
  handle_ipc_request(request, webview == "main" ? probe.webview : nullptr, dispatch,
                     std::move(respond));
}

void on_message(PageMessage message) {
  // Messages from the main frame are given frame id 0, and other frames keep their own id. That id
  // later decides which frame receives replies.
  handle_ipc_message(message.text, message.uri, message.webview == "main" ? probe.webview : nullptr,
                     message.main_frame ? 0 : message.frame_id, dispatch);
}

}  // namespace

int main(int argc, char** argv) {
  // Set-up problems return 2, which keeps them apart from 1, the code for failed checks.
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  // 16 random bytes encode to a 20-character Z85 key, since Z85 turns every 4 bytes into 5
  // characters. The key is different on each run.
  auto random = random_bytes(16);
  auto key = random ? z85_encode(*random) : std::nullopt;
  if (!key) {
    std::fprintf(stderr, "no invoke key\n");
    return 2;
  }
  probe.key = *key;

  auto integration = EngineIntegration::create({on_ipc, on_tolvane, on_message});
  if (!integration) {
    std::fprintf(stderr, "%s\n", integration.error().c_str());
    return 2;
  }
  probe.integration = std::move(integration.value());

  // An ephemeral data manager keeps storage from one run out of the next.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // The context is prepared before a view is created from it.
  if (auto ready = probe.integration->prepare_context(context, data); !ready) {
    std::fprintf(stderr, "%s\n", ready.error().c_str());
    return 2;
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  // The context's origin is the one the test pages are served from.
  probe.webview = std::make_shared<WebviewContext>(
      std::make_shared<ProbeView>(*probe.integration, WEBKIT_WEB_VIEW(view)),
      "http://tolvane.localhost");
  // The scripts carry the invoke key and the "main" labels. They are attached to the content
  // manager before the first load, so the first page already has them.
  auto scripts = startup_scripts(probe.key, "main", "main");
  if (auto attached =
          probe.integration->attach_view("main", WEBKIT_WEB_VIEW(view), content, scripts);
      !attached) {
    std::fprintf(stderr, "%s\n", attached.error().c_str());
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "http://tolvane.localhost/index.html");

  // Guards against a page that never reports; not a measure of speed.
  g_timeout_add_seconds(
      240,
      [](gpointer) -> gboolean {
        std::printf("FAIL the page never reported\n");
        finish(1);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
  // Read after the main loop returns. It is set either by the report or by the timeout.
  int code = probe.exit_code;
  // Teardown runs in dependency order: the context that holds ProbeView goes first, then the
  // window and its view, then the integration those referred to. Last come the two objects main
  // created with new-functions.
  probe.webview.reset();
  gtk_widget_destroy(window);
  probe.integration.reset();
  g_object_unref(context);
  g_object_unref(data);
  return code;
}
