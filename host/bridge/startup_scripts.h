// The scripts every document of a webview runs before its own, in order:
// the globals, the request sender (holding the invoke key), the metadata,
// the combined core script and the command groups' scripts. The engine
// integration adds the definition of window.ipc in front of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nuvrel::host {

struct BridgeFlags {
  bool freeze_prototype = false;
  bool use_https_scheme = false;
};

// Renders the request sender once per process; copies it into every list.
class BridgeScripts {
 public:
  explicit BridgeScripts(std::string_view invoke_key);

  std::vector<std::string> for_webview(std::string_view window_label,
                                       std::string_view webview_label,
                                       const BridgeFlags& flags = {}) const;

  const std::string& request_script() const { return request_script_; }

 private:
  std::string request_script_;
};

// The same list from a process-wide BridgeScripts made on first use.
std::vector<std::string> startup_scripts(std::string_view invoke_key, std::string_view window_label,
                                         std::string_view webview_label,
                                         const BridgeFlags& flags = {});

}  // namespace nuvrel::host
