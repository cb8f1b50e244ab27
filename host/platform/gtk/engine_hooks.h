// Where other parts of the host reach into the engine's set-up. WebKit types
// are only declared here, so that including this stays cheap.
#pragma once

#include <functional>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace nuvrel::platform::gtk {

struct EngineHooks {
  // Once, before any view exists: proxies, schemes, web-process extensions.
  std::function<void(WebKitWebContext*, WebKitWebsiteDataManager*)> context_created;
  // For each view, after it is created and before its first navigation:
  // start-up scripts and message handlers.
  std::function<void(WebKitWebView*, WebKitUserContentManager*)> view_created;
};

}  // namespace nuvrel::platform::gtk
