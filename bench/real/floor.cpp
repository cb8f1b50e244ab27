// The floors the program's own figures are compared with: the least a
// WebKitGTK program does to carry a call from a page and back, with nothing of
// ours in between.
//
//   nuvrel_bench_floor message   script message in, evaluate_javascript back
//   nuvrel_bench_floor proxy     fetch POST to http://ipc.localhost through the
//                                engine's http proxy set to our loopback endpoint
//   nuvrel_bench_floor scheme    fetch POST to a custom URI scheme
//   nuvrel_bench_floor bare      a window and a view showing the fallback page,
//                                for first paint and memory (runs until killed)
//
// The first three run the shared page harness and print its JSON on stdout.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drops one GObject reference and does nothing for null, so an empty Owned is harmless.
struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using Owned = std::unique_ptr<T, GObjectUnref>;

// Move-only owner of a descriptor, where -1 means empty. reset sets the field back to -1, so a
// descriptor is closed at most once.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  // Self-move is skipped; otherwise the old descriptor is closed before this object takes the
  // other's, which is left empty.
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Reads the whole file as bytes. A path that cannot be opened yields an empty string rather than
// an error.
std::string read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The search resumes just past the inserted text, so a replacement containing `from` is not
// rescanned; for example, replacing "a" with "aa" in "aa" gives "aaaa".
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// What each floor answers, by path: the same bytes whichever way they travel.
struct Answer {
  // Content-Type value sent with the body.
  std::string type;
  std::string body;
};

// A 1 MiB body built on first use and shared by every later call. Each byte is its index times
// seven truncated to a char, so the bytes vary and the page's 1048576-byte length check passes.
const std::string& binary_reply() {
  static const std::string bytes = [] {
    std::string b(1 << 20, '\0');
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 7);
    return b;
  }();
  return bytes;
}

// The same table serves both the loopback endpoint and the scheme handler. An unknown path gets a
// plain-text "not found", which the endpoint still sends with status 200. "/echo" returns the
// request body unchanged.
Answer answer_for(const std::string& path, std::string body, const std::string& page) {
  if (path == "/") return {"text/html; charset=utf-8", page};
  if (path == "/small") return {"application/json", "\"2.0.0\""};
  if (path == "/bin") return {"application/octet-stream", binary_reply()};
  if (path == "/echo") return {"application/json", std::move(body)};
  return {"text/plain", "not found"};
}

// The page: the harness, then the transport glue of the mode.
std::string page_for(const std::string& mode) {
  std::string glue;
  // The page posts a numbered id and parks its resolver in a map. on_message evaluates
  // __nuvrelReply with that id, which resolves and removes it. bin and json are null, so this mode
  // runs only the sequential and in-flight calls.
  if (mode == "message") {
    glue = R"(
      const waiting = new Map(); let next = 0
      window.__nuvrelReply = (id) => { const r = waiting.get(id); waiting.delete(id); r(0) }
      const call = () => new Promise((r) => { const id = ++next; waiting.set(id, r)
        window.webkit.messageHandlers.bench.postMessage(String(id)) })
      const bin = null, json = null)";
  } else {
    glue = R"(
      const call = () => fetch('/small', { method: 'POST', body: '{}' }).then((r) => r.json())
      const bin = () => fetch('/bin', { method: 'POST', body: '{}' }).then((r) => r.arrayBuffer())
        .then((b) => { if (b.byteLength !== 1048576) throw new Error('short'); return b.byteLength })
      const parts = nuvrelBench.bigParts(), text = JSON.stringify(parts)
      const json = () => fetch('/echo', { method: 'POST', body: text, headers: { 'Content-Type': 'application/json' } })
        .then((r) => r.json()).then((l) => { if (l.length !== 1024) throw new Error('short'); return text.length }))";
  }
  // The harness is inlined in the head, followed by the mode's glue and a runner. The runner posts
  // either the result object or an error text to the done handler, whose callback quits the main
  // loop.
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script>" +
         read_text(NUVREL_BENCH_HARNESS) + "</script></head><body><p>floor " + mode +
         "</p><script>(async () => {" + glue + R"(
      const out = { sequential: await nuvrelBench.sequential(call), in_flight: await nuvrelBench.inFlight(call) }
      if (bin) out.binary_1mib = await nuvrelBench.throughput(bin, 20)
      if (json) out.json_8mib = await nuvrelBench.throughput(json, 5)
      window.webkit.messageHandlers.done.postMessage(JSON.stringify(out))
    })().catch((e) => window.webkit.messageHandlers.done.postMessage(JSON.stringify({ error: String(e) })))
    </script></body></html>)";
}

// A loopback HTTP endpoint answering proxy-form requests at once on its own
// thread, as the program's endpoint does for calls that need no main thread.
class Endpoint {
 public:
  // Only keeps the page served at "/"; nothing is opened until start.
  explicit Endpoint(std::string page) : page_(std::move(page)) {}
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;
  // Only a started endpoint has a thread. The destructor sets stop_ and writes one byte to the
  // wake pipe so the blocked poll returns and the loop sees the flag before join.
  ~Endpoint() {
    if (thread_.joinable()) {
      stop_ = true;
      char c = 0;
      if (::write(wake_[1].get(), &c, 1) < 0) std::perror("wake");
      thread_.join();
    }
  }

  int start() {
    listener_ = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int pipe_fds[2];
    if (listener_.get() < 0 || ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&addr), len) ||
        ::listen(listener_.get(), 128) ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&addr), &len) ||
        ::pipe2(pipe_fds, O_CLOEXEC))
      return -1;
    wake_[0] = Fd(pipe_fds[0]);
    wake_[1] = Fd(pipe_fds[1]);
    // The thread starts only after the listener and both pipe ends are set, because its first pass
    // polls them.
    thread_ = std::thread([this] { loop(); });
    return ntohs(addr.sin_port);
  }

 private:
  // in holds bytes read but not yet served, out holds queued replies, and sent counts how much of
  // out has already gone.
  struct Conn {
    Fd fd;
    std::string in, out;
    std::size_t sent = 0;
  };

  // Takes every complete request off the front of `c.in`.
  void serve(Conn& c) {
    // Requests are consumed from the front of the buffer, so several pipelined in one read are all
    // answered, in order. A partial head or body returns and waits for more bytes.
    for (;;) {
      const auto head_end = c.in.find("\r\n\r\n");
      if (head_end == std::string::npos) return;
      const std::string head = c.in.substr(0, head_end);
      // Content-Length, matched case-insensitively, is the only body sizing; without it the body
      // is empty.
      std::size_t length = 0;
      for (std::size_t at = 0; at < head.size();) {
        std::size_t eol = head.find("\r\n", at);
        if (eol == std::string::npos) eol = head.size();
        const std::string line = head.substr(at, eol - at);
        if (strncasecmp(line.c_str(), "content-length:", 15) == 0)
          length = std::stoul(line.substr(15));
        at = eol + 2;
      }
      // For example, a 100-byte head with Content-Length 2 needs 106 buffered bytes: 100 for the
      // head, 4 for the blank line and 2 for the body.
      if (c.in.size() < head_end + 4 + length) return;
      std::string body = c.in.substr(head_end + 4, length);
      c.in.erase(0, head_end + 4 + length);
      // "POST http://ipc.localhost/small HTTP/1.1": the path after the host.
      const std::string target =
          head.substr(head.find(' ') + 1, head.find(" HTTP/") - head.find(' ') - 1);
      // Proxy-form targets carry an absolute URL, so the path starts at the first '/' after "://".
      // A host with no slash maps to "/", and a target without "://" is used whole.
      const auto scheme_end = target.find("://");
      const auto path_at = scheme_end == std::string::npos ? 0 : target.find('/', scheme_end + 3);
      const std::string path = path_at == std::string::npos ? "/" : target.substr(path_at);
      Answer a = answer_for(path, std::move(body), page_);
      // Replies are appended to out, so earlier unsent replies still go first; each has an exact
      // Content-Length and no-store.
      c.out += "HTTP/1.1 200 OK\r\nContent-Type: " + a.type +
               "\r\nCache-Control: no-store\r\nContent-Length: " + std::to_string(a.body.size()) +
               "\r\n\r\n" + a.body;
    }
  }

  // Each pass rebuilds the poll set: the listener, the wake pipe's read end, then one entry per
  // connection in conns order. POLLOUT is asked for only while output is pending, and fds[i] pairs
  // with conns[i - 2].
  void loop() {
    std::vector<std::unique_ptr<Conn>> conns;
    std::vector<pollfd> fds;
    char buffer[65536];
    while (!stop_) {
      fds.assign({{listener_.get(), POLLIN, 0}, {wake_[0].get(), POLLIN, 0}});
      for (auto& c : conns)
        fds.push_back(
            {c->fd.get(), static_cast<short>(POLLIN | (c->out.size() > c->sent ? POLLOUT : 0)), 0});
      // A failed poll just retries. The wake byte is never read, so once stop_ is set the loop
      // ends at its next check.
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents & POLLIN) {
        int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        // A connection accepted here is not in this pass's fds, so it is first read on the next
        // pass.
        if (fd >= 0) conns.push_back(std::make_unique<Conn>(Conn{Fd(fd), {}, {}, 0}));
      }
      for (std::size_t i = 2; i < fds.size(); ++i) {
        Conn& c = *conns[i - 2];
        bool closed = false;
        // POLLHUP and POLLERR also lead to a read, whose 0 or error result marks the connection
        // closed.
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
          const ssize_t n = ::read(c.fd.get(), buffer, sizeof buffer);
          if (n > 0) {
            c.in.append(buffer, static_cast<std::size_t>(n));
            serve(c);
          } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            closed = true;
          }
        }
        // Sends as much pending output as the socket takes. MSG_NOSIGNAL turns a write to a gone
        // peer into an error instead of SIGPIPE, and a fully sent buffer is emptied so it does not
        // grow across requests.
        if (!closed && c.out.size() > c.sent) {
          const ssize_t n =
              ::send(c.fd.get(), c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
          if (n > 0)
            c.sent += static_cast<std::size_t>(n);
          else if (n < 0 && errno != EAGAIN && errno != EINTR)
            closed = true;
          if (c.sent == c.out.size()) {
            c.out.clear();
            c.sent = 0;
          }
        }
        // Closing only resets the descriptor. The erase after the loop drops every reset
        // connection, so indices stay aligned while iterating.
        if (closed) c.fd.reset();
      }
      std::erase_if(conns, [](const auto& c) { return c->fd.get() < 0; });
    }
  }

  std::string page_;
  Fd listener_;
  // The loop polls wake_[0]; the destructor writes to wake_[1].
  Fd wake_[2];
  std::thread thread_;
  // Set by the destructor's thread and read by the loop thread.
  std::atomic<bool> stop_{false};
};

// Prints the page's final JSON, or its error object, as one line and flushes it so a reader of the
// pipe sees it at once. It then quits the main loop, which lets main return.
void on_done(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::printf("%s\n", text);
  std::fflush(stdout);
  g_free(text);
  gtk_main_quit();
}

// Answers a message-mode call by evaluating __nuvrelReply with the id the page sent. The result of
// that evaluation is not awaited.
void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
  char* id = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const std::string script = std::string("__nuvrelReply(") + id + ")";
  g_free(id);
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.c_str(), -1, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// Reads the request body in 64 KiB chunks when there is one and answers it through answer_for,
// using the page passed as user data. g_bytes_new copies the answer, so the local Answer may go
// away when the function returns.
void on_scheme(WebKitURISchemeRequest* request, gpointer page) {
  std::string body;
  if (Owned<GInputStream> stream{webkit_uri_scheme_request_get_http_body(request)}) {
    char buffer[65536];
    gssize n;
    while ((n = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr)) > 0)
      body.append(buffer, static_cast<std::size_t>(n));
  }
  const Answer a = answer_for(webkit_uri_scheme_request_get_path(request), std::move(body),
                              *static_cast<const std::string*>(page));
  GBytes* bytes = g_bytes_new(a.body.data(), a.body.size());
  Owned<GInputStream> stream{g_memory_input_stream_new_from_bytes(bytes)};
  g_bytes_unref(bytes);
  Owned<WebKitURISchemeResponse> response{
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(a.body.size()))};
  webkit_uri_scheme_response_set_content_type(response.get(), a.type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

int main(int argc, char** argv) {
  // Anything but the four modes, including no argument, prints usage and exits with 2.
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "message" && mode != "proxy" && mode != "scheme" && mode != "bare") {
    std::fprintf(stderr, "usage: %s message|proxy|scheme|bare\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  // Bare mode builds no harness page. The Endpoint is constructed in every mode but started only
  // for proxy.
  const std::string page = mode == "bare" ? "" : page_for(mode);
  Endpoint endpoint(page);

  Owned<WebKitWebContext> context{webkit_web_context_new()};
  Owned<WebKitUserContentManager> content{webkit_user_content_manager_new()};
  if (mode == "proxy") {
    const int port = endpoint.start();
    if (port < 0) {
      std::perror("endpoint");
      return 1;
    }
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(nullptr, nullptr);
    const std::string uri = "http://127.0.0.1:" + std::to_string(port);
    webkit_network_proxy_settings_add_proxy_for_scheme(proxy, "http", uri.c_str());
    webkit_website_data_manager_set_network_proxy_settings(
        webkit_web_context_get_website_data_manager(context.get()),
        WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  } else if (mode == "scheme") {
    // The handler receives the page by address. page lives until main returns, which is after
    // gtk_main, so the pointer outlives every request.
    webkit_web_context_register_uri_scheme(context.get(), "bench", on_scheme,
                                           const_cast<std::string*>(&page), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 800);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                            "user-content-manager", content.get(), nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // Handlers are registered before any load, so the page's first post to done or bench finds them.
  // on_message receives the view so it can evaluate its reply there.
  webkit_user_content_manager_register_script_message_handler(content.get(), "done");
  g_signal_connect(content.get(), "script-message-received::done", G_CALLBACK(on_done), nullptr);
  webkit_user_content_manager_register_script_message_handler(content.get(), "bench");
  g_signal_connect(content.get(), "script-message-received::bench", G_CALLBACK(on_message), view);
  gtk_widget_show_all(window);

  if (mode == "message") {
    // The message page is loaded from a string with an http base URL, while proxy and scheme modes
    // fetch the page as "/" from the endpoint or the scheme handler.
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "http://floor.localhost/");
  } else if (mode == "proxy") {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "http://ipc.localhost/");
  } else if (mode == "scheme") {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://floor/");
  } else {
    // The fallback page as the program's asset table serves it.
    std::string html = read_text(NUVREL_FALLBACK_PAGE);
    // Both placeholders get the same remote URL before the text is loaded with the local base URL.
    replace_all(html, "@NUVREL_REMOTE_URL_HTML@", NUVREL_BENCH_REMOTE);
    replace_all(html, "@NUVREL_REMOTE_URL_JS@", NUVREL_BENCH_REMOTE);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), "http://tolvane.localhost/");
  }
  // Runs until on_done or the window's destruction quits the loop. Bare mode never posts done, so
  // it runs until the window closes or the process is killed.
  gtk_main();
  return 0;
}
