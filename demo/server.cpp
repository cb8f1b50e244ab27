// A small HTTPS server on loopback that stands in for the remote application:
// serves a folder, logs every request with its user agent, and answers
// requests under a prefix late, for pages that must not paint at once.
//
//   nuvrel_demo_server --port 8443 --cert cert.pem --key key.pem --root site
//                      [--log requests.log] [--slow-prefix /slow/] [--slow-ms 8000]
#include <glib-unix.h>
#include <libsoup/soup.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Defaults apply when a flag is absent; cert, key and root have none, and main requires them.
struct Options {
  int port = 8443;
  std::string cert, key, root, log;
  std::string slow_prefix = "/slow/";
  int slow_ms = 8000;
};

template <class T>
struct Unref {
  // Drops one GObject reference and ignores null.
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using Owned = std::unique_ptr<T, Unref<T>>;

// Chooses the type by a case-sensitive suffix, so "/app.JS" or a path with no known ending is sent
// as application/octet-stream.
const char* content_type(const std::string& path) {
  auto ends = [&](const char* ext) {
    const std::size_t n = std::strlen(ext);
    return path.size() >= n && path.compare(path.size() - n, n, ext) == 0;
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  return "application/octet-stream";
}

// With no log path nothing is written. Otherwise the file is opened, appended and closed for each
// line, and the query is added back after '?' only when the URI has one.
void log_request(const Options& o, SoupServerMessage* msg, const char* path) {
  if (o.log.empty()) return;
  const char* ua =
      soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "User-Agent");
  GUri* uri = soup_server_message_get_uri(msg);
  const char* query = g_uri_get_query(uri);
  std::ofstream(o.log, std::ios::app)
      << soup_server_message_get_method(msg) << ' ' << path << (query ? "?" : "")
      << (query ? query : "") << " UA=" << (ua ? ua : "") << std::endl;
}

// A path containing ".." gets 403 before the disk is touched. A path ending in '/' gets
// index.html, so "/docs/" reads root + "/docs/index.html". The whole file is read into memory and
// copied into the response.
void serve_file(const Options& o, SoupServerMessage* msg, std::string path) {
  if (path.find("..") != std::string::npos) {
    soup_server_message_set_status(msg, SOUP_STATUS_FORBIDDEN, nullptr);
    return;
  }
  if (path.empty() || path.back() == '/') path += "index.html";
  std::ifstream in(o.root + path, std::ios::binary);
  if (!in) {
    soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
    return;
  }
  std::ostringstream body;
  body << in.rdbuf();
  const std::string text = body.str();
  soup_message_headers_append(soup_server_message_get_response_headers(msg), "Cache-Control",
                              "no-store");
  soup_server_message_set_response(msg, content_type(path), SOUP_MEMORY_COPY, text.data(),
                                   text.size());
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
}

// Holds a paused message until its timer fires, with its own reference so the message outlives
// handle.
struct Delayed {
  const Options* options;
  Owned<SoupServerMessage> msg;
  std::string path;
};

// Runs once on the main loop after the delay. It serves the file, then unpauses so libsoup sends
// the reply. Returning G_SOURCE_REMOVE keeps the timer from repeating, and the unique_ptr frees
// the job and its message reference.
gboolean answer_late(gpointer data) {
  std::unique_ptr<Delayed> d(static_cast<Delayed*>(data));
  serve_file(*d->options, d->msg.get(), d->path);
  soup_server_message_unpause(d->msg.get());
  return G_SOURCE_REMOVE;
}

void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
  const auto& o = *static_cast<const Options*>(data);
  log_request(o, msg, path);
  // /report is logged, then answered with 204 and no body.
  if (std::strcmp(path, "/report") == 0) {
    soup_server_message_set_status(msg, SOUP_STATUS_NO_CONTENT, nullptr);
    return;
  }
  // g_object_ref gives the job its own reference, which the Owned pointer releases later.
  // release() hands the job to the timer, and answer_late frees it.
  if (g_str_has_prefix(path, o.slow_prefix.c_str())) {
    soup_server_message_pause(msg);
    g_object_ref(msg);
    auto job = std::make_unique<Delayed>(Delayed{&o, Owned<SoupServerMessage>(msg), path});
    g_timeout_add(static_cast<guint>(o.slow_ms), answer_late, job.release());
    return;
  }
  serve_file(o, msg, path);
}

gboolean quit(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // Flags are read in pairs. An unknown flag is skipped with its value, and a trailing flag with
  // no value is ignored. stoi throws on a non-numeric port or delay.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--port")
      o.port = std::stoi(value);
    else if (flag == "--cert")
      o.cert = value;
    else if (flag == "--key")
      o.key = value;
    else if (flag == "--root")
      o.root = value;
    else if (flag == "--log")
      o.log = value;
    else if (flag == "--slow-ms")
      o.slow_ms = std::stoi(value);
    else if (flag == "--slow-prefix")
      o.slow_prefix = value;
  }
  if (o.cert.empty() || o.key.empty() || o.root.empty()) {
    std::fprintf(stderr,
                 "usage: %s --port N --cert PEM --key PEM --root DIR [--log FILE] "
                 "[--slow-prefix P] [--slow-ms N]\n",
                 argv[0]);
    return 2;
  }
  GError* error = nullptr;
  Owned<GTlsCertificate> cert(
      g_tls_certificate_new_from_files(o.cert.c_str(), o.key.c_str(), &error));
  // On failure error is set; its message is printed, then the error is freed.
  if (!cert) {
    std::fprintf(stderr, "certificate: %s\n", error->message);
    g_error_free(error);
    return 1;
  }
  Owned<SoupServer> server(
      SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "tls-certificate", cert.get(), nullptr)));
  // A null path registers the handler for every request. The options are passed by address and
  // live in main for the server's whole run.
  soup_server_add_handler(server.get(), nullptr, handle, &o, nullptr);
  if (!soup_server_listen_local(server.get(), static_cast<guint>(o.port), SOUP_SERVER_LISTEN_HTTPS,
                                &error)) {
    std::fprintf(stderr, "listen on port %d: %s\n", o.port, error->message);
    g_error_free(error);
    return 1;
  }
  std::fprintf(stderr, "serving %s on https://localhost:%d/\n", o.root.c_str(), o.port);
  std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop(g_main_loop_new(nullptr, FALSE),
                                                                g_main_loop_unref);
  // SIGTERM and SIGINT end the main loop, so main returns and the Owned wrappers release the
  // server and certificate.
  g_unix_signal_add(SIGTERM, quit, loop.get());
  g_unix_signal_add(SIGINT, quit, loop.get());
  g_main_loop_run(loop.get());
  return 0;
}
