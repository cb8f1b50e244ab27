/*
 * Builds the ordered list of scripts injected into each webview by reading named page scripts and
 * replacing placeholder tokens with JSON literals or raw script text. The request sender depends
 * only on the invoke key, so it is rendered once per BridgeScripts. The metadata and combined core
 * script depend on labels and flags and are rendered on every call. startup_scripts keeps one
 * BridgeScripts per invoke key behind a mutex.
 */
#include "host/bridge/startup_scripts.h"

#include <map>
#include <memory>
#include <mutex>

#include "host/bridge/channel.h"
#include "host/bridge/command.h"
#include "host/page_scripts.h"

namespace nuvrel::host {

namespace {

// The system name the page scripts see; local names are then reached as
// "<scheme>://<name>.localhost/".
constexpr std::string_view kSystemName = "windows";

std::string json_literal(std::string_view text) {
  // Quotes text as a JSON string; with the replace handler, invalid UTF-8 is substituted rather
  // than making dump throw.
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string render(std::string_view script_name,
                   const std::vector<std::pair<std::string_view, std::string>>& values) {
  std::string text(page_script(script_name));
  for (const auto& [token, value] : values) {
    // The search resumes after the inserted value, so a value containing its own token is not
    // substituted again. Tokens are applied in list order, so a later token that appears inside an
    // earlier value does get replaced.
    for (size_t at = text.find(token); at != std::string::npos;
         at = text.find(token, at + value.size())) {
      text.replace(at, token.size(), value);
    }
  }
  return text;
}

}  // namespace

BridgeScripts::BridgeScripts(std::string_view invoke_key)
    : request_script_(
          render("bridge/send.js",
                 {{"__NUVREL_OS_NAME__", json_literal(kSystemName)},
                  {"__NUVREL_FETCH_COMMAND__", json_literal(kFetchCommand)},
                  {"__NUVREL_INVOKE_KEY__", json_literal(invoke_key)},
                  {"__NUVREL_SERIALIZE__", std::string(page_script("bridge/serialize.js"))}})) {}

std::vector<std::string> BridgeScripts::for_webview(std::string_view window_label,
                                                    std::string_view webview_label,
                                                    const BridgeFlags& flags) const {
  std::vector<std::string> scripts;
  scripts.emplace_back(page_script("bridge/globals.js"));
  scripts.push_back(request_script_);
  scripts.push_back(
      render("bridge/metadata.js", {{"__NUVREL_WINDOW_LABEL__", json_literal(window_label)},
                                    {"__NUVREL_WEBVIEW_LABEL__", json_literal(webview_label)}}));

  // The middle scripts share one function wrapper, so their top-level declarations stay local to
  // it.
  std::string combined = "(function () {\n";
  if (flags.freeze_prototype) combined += "Object.freeze(Object.prototype)\n";
  combined += render("bridge/pattern.js", {{"__NUVREL_PATTERN__", R"({"pattern":"brownfield"})"}});
  combined += "\n";
  combined += page_script("bridge/dispatch.js");
  combined += "\n";
  combined +=
      render("bridge/core.js",
             {{"__NUVREL_OS_NAME__", json_literal(kSystemName)},
              {"__NUVREL_SCHEME__", json_literal(flags.use_https_scheme ? "https" : "http")}});
  combined += "\n";
  combined += page_script("events/setup.js");
  combined += "\n})()\n";
  scripts.push_back(std::move(combined));

  // Command groups' own scripts, in the order the groups are registered.
  for (std::string_view name : {"commands/path.js", "events/plugin.js", "bridge/drag_region.js"}) {
    std::string_view text = page_script(name);
    // An empty script is skipped rather than added as an empty entry.
    if (!text.empty()) scripts.emplace_back(text);
  }
  return scripts;
}

std::vector<std::string> startup_scripts(std::string_view invoke_key, std::string_view window_label,
                                         std::string_view webview_label, const BridgeFlags& flags) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<BridgeScripts>, std::less<>> rendered;
  const BridgeScripts* scripts = nullptr;
  {
    std::lock_guard lock(mutex);
    auto it = rendered.find(invoke_key);
    if (it == rendered.end()) {
      // Entries are only ever added, never erased, so the pointer taken under the lock stays valid
      // while for_webview runs after the lock is released.
      it = rendered.emplace(std::string(invoke_key), std::make_unique<BridgeScripts>(invoke_key))
               .first;
    }
    scripts = it->second.get();
  }
  return scripts->for_webview(window_label, webview_label, flags);
}

}  // namespace nuvrel::host
