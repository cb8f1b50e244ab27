// Wires the two local names, the start-up scripts and trusted page messages
// into WebKitGTK. The window code calls prepare_context() once the web
// context exists (before any view) and attach_view() for each view before
// its first navigation.
//
// - http://ipc.localhost/... and http://tolvane.localhost/... reach the
//   handlers through a loopback endpoint that is the engine's proxy for plain
//   http; every other plain-http request is refused there, and connections
//   from anything but our own engine are refused.
// - window.ipc.postMessage(text) reaches the message handler with the frame
//   and document address as the engine (not the page) reports them.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/platform/gtk/endpoint.h"
#include "support/http.h"
#include "support/result.h"

namespace nuvrel::platform::gtk {

struct PageMessage {
  std::string webview;  // label of the view
  uint64_t frame_id = 0;
  bool main_frame = false;
  std::string uri;  // address of the document that sent it
  std::string text;
};

// Runs on the endpoint's thread; may answer later from any thread. `webview`
// names the view whose engine sent the request; absent when none matches.
using LocalRequestHandler =
    std::function<void(http::Request, std::optional<std::string> webview, Respond)>;

struct EngineHandlers {
  LocalRequestHandler ipc;                   // http://ipc.localhost/...
  LocalRequestHandler tolvane;               // http://tolvane.localhost/...
  std::function<void(PageMessage)> message;  // main thread
};

class EngineIntegration {
 public:
  // Starts the endpoint. Main thread.
  static Result<std::unique_ptr<EngineIntegration>> create(EngineHandlers handlers);
  ~EngineIntegration();
  EngineIntegration(const EngineIntegration&) = delete;
  EngineIntegration& operator=(const EngineIntegration&) = delete;

  // Before any view of `context` exists: proxy, secure-scheme rule and the
  // web-process extension (also added to the sandbox).
  Result<void> prepare_context(WebKitWebContext* context, WebKitWebsiteDataManager* data_manager);

  // Before the view's first navigation: window.ipc, then `scripts` in order,
  // at document start in every frame; page messages of the view.
  Result<void> attach_view(std::string label, WebKitWebView* view,
                           WebKitUserContentManager* content,
                           const std::vector<std::string>& scripts);

  // Runs `script` in one document of the view: frame 0 is the top-level one.
  // Main thread.
  Result<void> evaluate(WebKitWebView* view, uint64_t frame_id, const std::string& script);

  uint16_t port() const;

  struct State;
  class Key {
    friend class EngineIntegration;
    Key() = default;
  };
  EngineIntegration(Key, std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

// Runs `script` in one document of `view`: frame 0 (or the top-level frame's
// id) through the view, any other frame through the web-process extension.
// Main thread.
Result<void> evaluate_in_document(WebKitWebView* view, uint64_t frame_id,
                                  const std::string& script);

// Folder holding the web-process extension: beside the executable, else the
// installed one.
Result<std::string> find_extension_folder();

// The text of the first start-up script, which defines window.ipc.
const std::string& ipc_definition_script();

}  // namespace nuvrel::platform::gtk
