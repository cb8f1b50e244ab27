// Drives a real WebKitWebView with the engine integration and checks, from
// the host side, what pages can reach through the two local names.
//
//   nuvrel_engine_probe local|remote|restart [--sandbox]
//
// "local" loads http://tolvane.localhost/top.html, "remote" an https page of
// a loopback test server whose certificate the test trusts. Each top page
// holds a same-origin and a cross-origin child frame. Prints every failed
// check and exits 1 on any, 0 when all hold.
#include <arpa/inet.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <sys/socket.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/platform/gtk/endpoint_fd.h"
#include "host/platform/gtk/integration.h"
#include "host/platform/gtk/peer.h"

using nlohmann::json;
using namespace nuvrel;
using namespace nuvrel::platform::gtk;

namespace {

// Every frame POSTs here from callIpc, curl and the raw socket use it in the refusal checks, and
// finish compares recorded request URLs to it verbatim. So the percent-encoded path has to stay
// byte-identical in every use.
constexpr const char* kCommandUrl = "http://ipc.localhost/plugin%3Awindow%7Ctitle";
// A small local asset that on_tolvane serves with the body "asset". During the restart recovery it
// is loaded over and over, and the first finished load of it moves phase from 1 to 2.
constexpr const char* kWarmUpUrl = "http://tolvane.localhost/asset.txt";

// One ipc request as on_ipc received it, together with the webview label the endpoint attached.
// finish expects that label to be "main".
struct Recorded {
  http::Request request;
  std::optional<std::string> webview;
};

// All state shared by the handlers, timers and signal callbacks. Those are captureless functions,
// so they reach this state only through the global below.
struct Probe {
  std::string scenario;
  bool sandbox = false;
  // Set once in main from the port of the soup server, before the integration exists. page_for
  // builds and matches page URLs from it.
  std::string https_origin;  // https://localhost:PORT
  std::string top_url;
  // Filled by open_leak_listener before any page is built, because page() embeds it into every
  // page as LEAK.
  std::string leak_url;  // a plain-http listener that must never see a connection
  // Non-blocking and never accepted until finish, so any connection that arrives waits in the
  // backlog where accept4 can find it.
  UniqueFd leak_listener;

  std::unique_ptr<EngineIntegration> integration;
  WebKitWebView* view = nullptr;

  // Guards ipc_requests and answerers, which on_ipc appends to. finish takes it before reading the
  // recorded requests.
  std::mutex mutex;  // the ipc handler runs on the endpoint's thread
  std::vector<Recorded> ipc_requests;
  // One thread per POST, each delivering its deferred reply. They are joined in finish, because a
  // std::thread still joinable at destruction calls std::terminate.
  std::vector<std::thread> answerers;

  // Keeps only the latest report per role. The restart scenario clears it between rounds.
  std::map<std::string, json> reports;         // by role
  std::map<std::string, PageMessage> senders;  // by role: who sent the report
  std::set<std::string> pongs;                 // roles whose pong arrived in their own frame
  std::vector<std::string> failures;
  // Counts every pong whose role is "top". finish requires exactly 1, so a reply evaluated twice
  // is caught even though the pongs set would hold "top" only once.
  int top_pongs = 0;
  std::vector<pid_t> killed;  // network processes ended by the "restart" scenario
  // Number of warm-up retries after a failed load. The load-failed handler stops retrying after
  // 100.
  int reloads = 0;
  int phase = 0;  // "restart": 1 while the engine recovers, 2 for the second round
  // Set by the load-failed handler in phase 1, so the FINISHED event of that failed attempt does
  // not count as recovery.
  bool load_failed = false;
  // Set once finish has been scheduled, so later messages do not schedule it again.
  bool judging = false;
  // Makes finish run once, since the 300 ms judge timer and the 120 s guard can both call it.
  bool finished = false;

  // Only records the description on failure and never aborts, so a single run reports every failed
  // check.
  void check(bool ok, const std::string& what) {
    if (!ok) failures.push_back(what);
  }
};

// Global because on_ipc, on_tolvane, on_message and the captureless lambdas have no user data
// pointing to it.
Probe probe;

// The JavaScript shared by all pages. callIpc sends a POST with custom headers, which forces a
// CORS pre-flight even for the engine. run builds the report: ipcLocked needs the descriptor d to
// be non-writable, non-enumerable and non-configurable with a frozen value. hookGone needs no
// window property starting with the integration's prefix. Only the top page also probes the leak
// and asset addresses. After the report comes a ping whose claimedUri field on_message never
// reads.
std::string common_script() {
  return R"JS(
const post = (o) => window.ipc.postMessage(JSON.stringify(o));
async function callIpc(role) {
  const r = await fetch(")JS" +
         std::string(kCommandUrl) + R"JS(", {
    method: "POST",
    headers: {"Content-Type": "application/json", "Tolvane-Callback": "11",
              "Tolvane-Error": "22", "Tolvane-Invoke-Key": "probe-key"},
    body: JSON.stringify({from: role})
  });
  return {status: r.status, response: r.headers.get("Tolvane-Response"), body: await r.text()};
}
async function tryFetch(url, options) {
  try { const r = await fetch(url, options); return "status " + r.status; }
  catch (e) { return "failed"; }
}
async function run(role, first, d) {
  const report = {kind: "report", role, first, origin: location.origin, href: location.href,
    secure: window.isSecureContext,
    ipcLocked: !!d && !d.writable && !d.enumerable && !d.configurable && Object.isFrozen(d.value),
    hookGone: !Object.getOwnPropertyNames(window).some((n) => n.startsWith("__nuvrel"))};
  try { report.ipc = await callIpc(role); } catch (e) { report.ipc = "error " + e; }
  if (role === "top") {
    report.leaks = [await tryFetch(LEAK), await tryFetch(LEAK, {mode: "no-cors"}),
                    await tryFetch("http://example.com/", {mode: "no-cors"})];
    report.asset = await tryFetch("http://tolvane.localhost/asset.txt");
  }
  post(report);
  post({kind: "ping", role, claimedUri: "https://evil.example/"});
}
)JS";
}

// Builds a page for one role. first and d are taken in the first inline script, before anything
// else on the page runs, so they show only what the start-up scripts did. LEAK goes in through a
// JSON dump so it becomes a quoted JS string. role is spliced in raw, which is only done for the
// fixed role names. Each page defines its own __pong, so a pong evaluated in the wrong frame
// reports the wrong role.
std::string page(const std::string& role, const std::string& frames) {
  return "<!doctype html><html><head><script>\n"
         "const first = (window.__order || []).join(',');\n"
         "const d = Object.getOwnPropertyDescriptor(window, 'ipc');\n"
         "const LEAK = " +
         json(probe.leak_url).dump() + ";\n" + common_script() +
         "window.__pong = (v) => post({kind: 'pong', role: '" + role +
         "', value: v});\n"
         "</script></head><body>" +
         frames + "<script>run('" + role + "', first, d);</script></body></html>";
}

// The pages, by address. The cross-origin child of each top page is on the
// other origin.
std::optional<std::string> page_for(const std::string& url) {
  // The local name. Used both to build the iframe sources and to match the incoming URLs below.
  const std::string local = "http://tolvane.localhost";
  auto frames = [&](const std::string& same, const std::string& cross) {
    return "<iframe src='" + same + "/same.html'></iframe><iframe src='" + cross +
           "/cross.html'></iframe>";
  };
  // "local" and "restart" put the top page on the local name with its cross-origin child on https.
  // "remote" swaps the two origins.
  if (probe.scenario != "remote") {
    if (url == local + "/top.html") return page("top", frames(local, probe.https_origin));
    if (url == local + "/same.html") return page("same", "");
    if (url == probe.https_origin + "/cross.html") return page("cross", "");
  } else {
    if (url == probe.https_origin + "/top.html")
      return page("top", frames(probe.https_origin, local));
    if (url == probe.https_origin + "/same.html") return page("same", "");
    if (url == local + "/cross.html") return page("cross", "");
  }
  // Any other address yields nothing, which on_tolvane and on_https turn into a 404.
  return std::nullopt;
}

// Serves everything on the local name. The wildcard CORS header lets the top page's CORS-mode
// fetch of asset.txt succeed, including when the top page is on the https origin in "remote".
void on_tolvane(http::Request request, std::optional<std::string>, Respond respond) {
  http::Response r;
  r.headers.add("Access-Control-Allow-Origin", "*");
  // Drops any query: ".../top.html?x=1" becomes ".../top.html". Without a '?', find returns npos
  // and substr keeps the whole URL.
  auto base = request.url.substr(0, request.url.find('?'));
  if (base == "http://tolvane.localhost/asset.txt") {
    r.headers.add("Content-Type", "text/plain");
    r.body = "asset";
  } else if (auto html = page_for(base)) {
    r.headers.add("Content-Type", "text/html");
    r.body = *html;
  } else {
    r.status = 404;
  }
  respond(std::move(r));
}

// Handles the ipc name. OPTIONS pre-flights get the permissive headers right away, POST gets the
// command reply, and any other method gets 405. Every request is recorded either way.
void on_ipc(http::Request request, std::optional<std::string> webview, Respond respond) {
  http::Response r;
  r.headers.add("Access-Control-Allow-Origin", "*");
  if (request.method == "OPTIONS") {
    r.headers.add("Access-Control-Allow-Headers", "*");
  } else if (request.method == "POST") {
    // Without this header a cross-origin fetch cannot read Tolvane-Response. The report's response
    // would then be null and fail expected_ipc in finish.
    r.headers.add("Access-Control-Expose-Headers", "Tolvane-Response");
    r.headers.add("Content-Type", "application/json");
    r.headers.add("Tolvane-Response", "ok");
    r.body = "\"Nuvrel\"";
  } else {
    r.status = 405;
  }
  // Requests are recorded before they are answered, so a page cannot report a reply whose request
  // is not yet in ipc_requests.
  std::lock_guard lock(probe.mutex);
  probe.ipc_requests.push_back({request, webview});
  // The reply and responder are moved into a new thread, so respond runs off the endpoint thread.
  if (request.method == "POST") {
    // Answered later from another thread, as the window group does.
    probe.answerers.emplace_back(
        [r = std::move(r), respond = std::move(respond)]() mutable { respond(std::move(r)); });
  } else {
    // Pre-flight and rejected methods are answered on the endpoint thread itself.
    respond(std::move(r));
  }
}

// Runs a request against the endpoint from a process that is not the engine.
std::string foreign_status() {
  // curl uses the endpoint as an HTTP proxy (-x) to POST kCommandUrl. The body goes to /dev/null
  // and -w prints only the status code, so the result is something like "403". g_spawn_sync blocks
  // the main loop until curl exits.
  auto proxy = "http://127.0.0.1:" + std::to_string(probe.integration->port());
  const char* argv[] = {"curl", "-s",          "-o", "/dev/null", "-w",        "%{http_code}",
                        "-x",   proxy.c_str(), "-X", "POST",      kCommandUrl, nullptr};
  char* out = nullptr;
  gint status = 0;
  // G_SPAWN_SEARCH_PATH lets the bare name "curl" be found on PATH.
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                    nullptr, &out, nullptr, &status, nullptr))
    return "curl did not run";
  // out can be null, and then the result is an empty string.
  std::string code = out ? out : "";
  g_free(out);
  return code;
}

// The same from this process (not the engine's network process either).
std::string own_process_status() {
  // Sends a GET in proxy form (an absolute URL in the request line) from this process's own
  // socket, then returns only the status line, for example "HTTP/1.1 403 Forbidden".
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(probe.integration->port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return "connect failed";
  std::string request = std::string("GET ") + kCommandUrl +
                        " HTTP/1.1\r\nHost: ipc.localhost\r\nConnection: close\r\n\r\n";
  // MSG_NOSIGNAL turns a peer that has already closed into a send error instead of SIGPIPE.
  if (::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) < 0) return "send failed";
  std::string reply;
  char buffer[4096];
  ssize_t n;
  while ((n = ::recv(fd.get(), buffer, sizeof buffer, 0)) > 0) reply.append(buffer, n);
  // Connection: close lets the recv loop end at EOF. If the reply has no CRLF, the whole reply is
  // returned.
  return reply.substr(0, reply.find("\r\n"));
}

// After a network-process restart the engine no longer accepts the test
// certificate, so the second round of "restart" judges the local pages only.
std::size_t expected_frames() { return probe.phase == 2 ? 2 : 3; }

// Judges everything collected so far, in this order: per-frame reports, the recorded ipc requests,
// refusals from foreign sockets, the leak listener. It then joins the answer threads, prints, and
// leaves the GTK main loop.
void finish() {
  auto& p = probe;
  if (p.finished) return;
  p.finished = true;
  const std::string local = "http://tolvane.localhost";
  std::string top_origin = p.scenario == "remote" ? p.https_origin : local;
  std::string cross_origin = p.scenario == "remote" ? local : p.https_origin;
  if (p.scenario == "restart") {
    // Compares the current list of network-process pids with the one killed in round one. It must
    // be non-empty and differ, so a surviving old process fails the check.
    auto now = descendants_named(::getpid(), "WebKitNetworkProcess");
    p.check(!now.empty() && now != p.killed, "a new network process serves the reloaded pages");
  }
  std::map<std::string, std::string> origins{
      {"top", top_origin}, {"same", top_origin}, {"cross", cross_origin}};
  // In phase 2 the https child cannot load, so only top and same are judged.
  if (expected_frames() == 2) origins.erase("cross");

  for (auto& [role, origin] : origins) {
    auto& r = p.reports[role];
    auto& sender = p.senders[role];
    std::string href = origin + "/" + (role == "top" ? "top" : role) + ".html";
    // Expects the two start-up scripts to have run in order before the page's first script, with
    // the first one already seeing window.ipc as an object.
    p.check(r["first"] == "s1:object,s2",
            role + ": start-up scripts before the page's first script, got " + r["first"].dump());
    p.check(r["ipcLocked"] == true, role + ": window.ipc is frozen and locked");
    p.check(r["hookGone"] == true, role + ": the native hook is not left on the page");
    p.check(r["origin"] == origin, role + ": origin " + r["origin"].dump());
    p.check(r["secure"] == true, role + ": secure context");
    json expected_ipc = {{"status", 200}, {"response", "ok"}, {"body", "\"Nuvrel\""}};
    p.check(r["ipc"] == expected_ipc,
            role + ": ipc reply as the page reads it: " + r["ipc"].dump());
    // The attribution comes from the integration, not from the page, so it must name the frame's
    // real address.
    p.check(sender.uri == href, role + ": message attributed to " + sender.uri);
    p.check(sender.main_frame == (role == "top"), role + ": main-frame flag");
    p.check(sender.webview == "main", role + ": webview label " + sender.webview);
    // A role appears in pongs only if on_message saw its pong come from the same URI as its
    // report.
    p.check(p.pongs.count(role) == 1, role + ": reply evaluated in its own frame");
  }
  p.check(p.top_pongs == 1,
          "top frame got exactly its own reply, got " + std::to_string(p.top_pongs));
  // Collects one id per judged role. With three roles, two frames sharing an id give a set of size
  // 2 and the check fails.
  std::set<uint64_t> ids;
  for (const auto& [role, origin] : origins) ids.insert(p.senders[role].frame_id);
  p.check(ids.size() == origins.size(), "frames have distinct ids");

  auto& top = p.reports["top"];
  // The endpoint's refusal carries no CORS header: a CORS fetch fails, an
  // opaque one "succeeds" with status 0. A direct attempt would hang or fail
  // on the name instead.
  p.check(top["leaks"] == json({"failed", "status 0", "status 0"}),
          "plain-http elsewhere refused: " + top["leaks"].dump());
  // This fetch uses CORS mode, so it succeeds only because on_tolvane adds
  // Access-Control-Allow-Origin.
  p.check(top["asset"] == "status 200", "local asset readable: " + top["asset"].dump());

  {
    // Taken because on_ipc may still be appending from the endpoint thread.
    std::lock_guard lock(p.mutex);
    for (const auto& [role, origin] : origins) {
      bool preflight = false, post = false;
      for (const auto& rec : p.ipc_requests) {
        const auto& q = rec.request;
        // Filters by the Origin header. top and same share an origin, so an OPTIONS from either
        // one satisfies both, and only the body tells their POSTs apart.
        if (q.url != kCommandUrl || q.headers.get("Origin") != origin) continue;
        p.check(rec.webview == "main", "ipc request names the webview");
        if (q.method == "OPTIONS") preflight = true;
        // JSON.stringify({from: "top"}) and the dump of {"from": "top"} both give the compact
        // {"from":"top"}, so the two strings can be compared directly.
        if (q.method == "POST" && q.body == json({{"from", role}}).dump()) {
          post = q.headers.get("Content-Type") == "application/json" &&
                 q.headers.get("Tolvane-Callback") == "11" &&
                 q.headers.get("Tolvane-Error") == "22" &&
                 q.headers.get("Tolvane-Invoke-Key") == "probe-key";
        }
      }
      // Same-origin pages are not pre-flighted only if the engine thinks
      // ipc.localhost is their own origin; it never is.
      p.check(preflight, role + ": pre-flight OPTIONS reached the handler");
      p.check(post, role + ": POST with its four headers, Origin and body reached the handler");
    }
  }

  // Both refusal checks run after the pages have reported, so the endpoint is known to be up.
  p.check(foreign_status() == "403", "a request from another process is refused");
  p.check(own_process_status().rfind("HTTP/1.1 403", 0) == 0,
          "a request from a non-engine socket is refused");
  // The listener is non-blocking, so accept4 returns -1 at once when nothing is queued. A
  // descriptor back means some connection reached it.
  int leaked = ::accept4(p.leak_listener.get(), nullptr, nullptr, SOCK_NONBLOCK);
  p.check(leaked < 0, "nothing reached the plain-http listener at " + p.leak_url);
  if (leaked >= 0) ::close(leaked);

  // All deferred replies have been started by now. Joining here keeps the threads from outliving
  // the process state.
  for (auto& t : p.answerers) t.join();
  p.answerers.clear();
  // The full reports go to stderr for diagnosis. stdout carries only the FAIL lines and the
  // summary.
  for (const auto& [role, report] : p.reports)
    std::fprintf(stderr, "%s (frame %llu, %s): %s\n", role.c_str(),
                 static_cast<unsigned long long>(p.senders[role].frame_id),
                 p.senders[role].uri.c_str(), report.dump().c_str());
  for (const auto& f : p.failures) std::printf("FAIL %s\n", f.c_str());
  std::printf("%s: %zu failed check(s)\n", p.scenario.c_str(), p.failures.size());
  std::fflush(stdout);
  gtk_main_quit();
}

// Both counts must match the frames expected in this phase: 3 normally, 2 in phase 2.
bool everything_arrived() {
  return probe.reports.size() == expected_frames() && probe.pongs.size() == expected_frames();
}

// Dispatches page messages by kind. Text that does not parse (parse runs without exceptions,
// giving a discarded value) or is not an object is dropped.
void on_message(PageMessage message) {
  auto parsed = json::parse(message.text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return;
  std::string kind = parsed.value("kind", "");
  std::string role = parsed.value("role", "");
  if (kind == "report") {
    // A repeated report replaces the earlier one, along with its sender.
    probe.reports[role] = parsed;
    probe.senders[role] = message;
  } else if (kind == "ping") {
    // The top frame through the view's own evaluation, children by frame id.
    auto frame = message.main_frame ? 0 : message.frame_id;
    // The role is dumped as JSON, so it reaches the script as a quoted string, for example
    // window.__pong("same").
    auto script = "window.__pong(" + json(role).dump() + ")";
    auto done = probe.integration->evaluate(probe.view, frame, script);
    // A failed evaluation is recorded with its error, but no pong will come, so that role also
    // fails the pong check.
    probe.check(done.ok(), "evaluate: " + (done.ok() ? std::string() : done.error()));
  } else if (kind == "pong") {
    if (role == "top") ++probe.top_pongs;
    // Accepted only when the echoed value matches the role and the sender URI equals that role's
    // report sender, which shows the script ran in the frame that sent the ping.
    if (parsed["value"] == role && message.uri == probe.senders[role].uri) probe.pongs.insert(role);
  }
  // The end of round one in "restart". A non-empty killed list marks that round as done, and all
  // per-round state is cleared so round two is judged on its own messages.
  if (everything_arrived() && probe.scenario == "restart" && probe.killed.empty()) {
    // The engine starts a new network process; the endpoint must accept it.
    probe.killed = descendants_named(::getpid(), "WebKitNetworkProcess");
    probe.check(!probe.killed.empty(), "the network process was found");
    for (auto pid : probe.killed) ::kill(pid, SIGKILL);
    probe.reports.clear();
    probe.senders.clear();
    probe.pongs.clear();
    probe.top_pongs = 0;
    probe.phase = 1;
    probe.load_failed = false;
    // The warm-up load starts the recovery loop driven by the load-failed and load-changed
    // handlers in main.
    webkit_web_view_load_uri(probe.view, kWarmUpUrl);
    return;
  }
  // Schedules finish only once. The 300 ms delay lets late duplicate pongs raise top_pongs before
  // it is judged.
  if (everything_arrived() && !probe.judging) {
    probe.judging = true;
    // Let stray replies land before judging.
    g_timeout_add(
        300,
        [](gpointer) -> gboolean {
          finish();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }
}

void on_https(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer) {
  auto html = page_for(probe.https_origin + path);
  if (!html) {
    soup_server_message_set_status(message, 404, nullptr);
    return;
  }
  soup_server_message_set_status(message, 200, nullptr);
  // SOUP_MEMORY_COPY is needed because html is a local that is destroyed when the function
  // returns.
  soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, html->data(),
                                   html->size());
}

// A listener on an address that stands for "somewhere else": 10.77.0.1 when
// the test namespace has it, loopback otherwise.
void open_leak_listener() {
  for (const char* address : {"10.77.0.1", "127.0.0.1"}) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &a.sin_addr);
    // The port is left at 0 by the zeroed address, so the kernel picks one, and getsockname reads
    // it back.
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) continue;
    ::listen(fd.get(), 8);
    socklen_t len = sizeof a;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len);
    probe.leak_url =
        std::string("http://") + address + ":" + std::to_string(ntohs(a.sin_port)) + "/leak";
    probe.leak_listener = std::move(fd);
    return;
  }
}

}  // namespace

// The setup order matters: the leak listener and the https origin must exist before any page is
// built. The integration prepares the context before the view exists, and the view is attached
// before its first load.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s local|remote|restart [--sandbox]\n", argv[0]);
    return 2;
  }
  probe.scenario = argv[1];
  // --sandbox is recognised only as the second argument.
  probe.sandbox = argc > 2 && std::string(argv[2]) == "--sandbox";
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  open_leak_listener();

  GError* error = nullptr;
  // The same certificate is served by the soup server and trusted by the engine below.
  GTlsCertificate* certificate =
      g_tls_certificate_new_from_files(NUVREL_TEST_CERT, NUVREL_TEST_KEY, &error);
  if (!certificate) {
    std::fprintf(stderr, "certificate: %s\n", error->message);
    return 2;
  }
  SoupServer* server = soup_server_new("tls-certificate", certificate, nullptr);
  soup_server_add_handler(server, nullptr, on_https, nullptr, nullptr);
  // Port 0 picks a free port, on loopback only, IPv4 only, over TLS.
  if (!soup_server_listen_local(server, 0,
                                static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_HTTPS |
                                                                     SOUP_SERVER_LISTEN_IPV4_ONLY),
                                &error)) {
    std::fprintf(stderr, "https server: %s\n", error->message);
    return 2;
  }
  GSList* uris = soup_server_get_uris(server);
  // The port is taken from the first listening URI. The host is written as localhost to match the
  // name trusted with allow_tls_certificate_for_host.
  probe.https_origin =
      "https://localhost:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

  // The handlers are given in the order ipc, local name, page messages.
  auto integration = EngineIntegration::create({on_ipc, on_tolvane, on_message});
  if (!integration) {
    std::fprintf(stderr, "%s\n", integration.error().c_str());
    return 2;
  }
  probe.integration = std::move(integration.value());

  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  if (probe.sandbox) webkit_web_context_set_sandbox_enabled(context, TRUE);
  // The test certificate is trusted only for the host localhost in this context.
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, "localhost");
  if (auto ready = probe.integration->prepare_context(context, data); !ready) {
    std::fprintf(stderr, "%s\n", ready.error().c_str());
    return 2;
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  probe.view = WEBKIT_WEB_VIEW(view);
  // The first script records the type of window.ipc as it sees it, and the second only appends.
  // finish expects "s1:object,s2".
  std::vector<std::string> scripts{
      "window.__order = (window.__order || []).concat('s1:' + typeof window.ipc);",
      "window.__order.push('s2');"};
  if (auto attached = probe.integration->attach_view("main", probe.view, content, scripts);
      !attached) {
    std::fprintf(stderr, "%s\n", attached.error().c_str());
    return 2;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);

  probe.top_url =
      (probe.scenario == "remote" ? probe.https_origin : std::string("http://tolvane.localhost")) +
      "/top.html";
  // Starts the first round. Everything after this is driven by page messages, load signals and
  // timers.
  webkit_web_view_load_uri(probe.view, probe.top_url.c_str());
  // After the network process is killed, a small local load is repeated
  // until the engine serves it again; only then are the pages reloaded.
  g_signal_connect(view, "load-failed",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent, char*, GError*, gpointer) {
                     // Only acts while the engine recovers from the killed network process.
                     if (probe.phase != 1) return FALSE;
                     probe.load_failed = true;
                     // Retries every 100 ms, at most 100 times. After that the 120 s guard ends
                     // the run.
                     if (probe.reloads++ < 100)
                       g_timeout_add(
                           100,
                           [](gpointer w) -> gboolean {
                             // Cleared before the next attempt, so that attempt's FINISHED event
                             // can advance the phase.
                             probe.load_failed = false;
                             webkit_web_view_load_uri(WEBKIT_WEB_VIEW(w), kWarmUpUrl);
                             return G_SOURCE_REMOVE;
                           },
                           v);
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                     // load_failed, set by the handler above, keeps a failed attempt's FINISHED
                     // event from counting as recovery.
                     if (probe.phase != 1 || event != WEBKIT_LOAD_FINISHED || probe.load_failed)
                       return;
                     // The engine serves local loads again, so round two reloads the top page.
                     probe.phase = 2;
                     webkit_web_view_load_uri(v, probe.top_url.c_str());
                   }),
                   nullptr);

  // Guards against a hang only; the checks do not depend on time.
  g_timeout_add_seconds(
      120,
      [](gpointer) -> gboolean {
        probe.failures.push_back(
            "the pages did not report back (reports: " + std::to_string(probe.reports.size()) +
            ", pongs: " + std::to_string(probe.pongs.size()) + ")");
        finish();
        return G_SOURCE_REMOVE;
      },
      nullptr);

  gtk_main();
  // Taken before teardown, which does not touch failures.
  int code = probe.failures.empty() ? 0 : 1;
  // The view goes first, then the integration, then the GObjects the view referenced.
  gtk_widget_destroy(window);
  probe.integration.reset();
  g_object_unref(server);
  g_object_unref(certificate);
  g_object_unref(content);
  g_object_unref(context);
  g_object_unref(data);
  return code;
}
