// The access-control table: permission catalog, resolved grants and the
// authority that answers lookups.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvrel::acl {

// Where a page comes from, as far as access is concerned.
struct Origin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Remote;
  std::string url;  // the page URL, for remote origins

  static Origin local() { return {Kind::Local, {}}; }
  static Origin remote(std::string url) { return {Kind::Remote, std::move(url)}; }
};

struct GrantEntry;  // defined with the table

class Authority {
 public:
  virtual ~Authority() = default;
  // The grant entries that admit `command` for this window, webview and
  // origin, in stored order; nothing when refused. Thread-safe.
  virtual std::optional<std::vector<GrantEntry>> lookup(std::string_view command,
                                                        std::string_view window_label,
                                                        std::string_view webview_label,
                                                        const Origin& origin) const = 0;
  // Whether application commands (without "plugin:") are listed in the table.
  virtual bool application_commands_listed() const = 0;
};

std::unique_ptr<Authority> make_authority();

}  // namespace nuvrel::acl
