// Whether a page counts as local (served under the local base address) or
// remote, for the access check.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/acl.h"
#include "support/url.h"

namespace nuvrel::host::access {

inline constexpr std::string_view kLocalHost = "tolvane.localhost";
inline constexpr std::string_view kCustomSchemeSuffix = ".localhost";

// "http://tolvane.localhost", or "https://tolvane.localhost" when secure.
std::string local_base(bool secure);

class OriginClassifier {
 public:
  // `app_base`: the front end's address when it is served from a URL; absent
  // when it is a folder, and the local base stands in. `custom_schemes`: the
  // schemes the application registered with the host (none in this program).
  explicit OriginClassifier(std::optional<Url> app_base = std::nullopt,
                            std::vector<std::string> custom_schemes = {});

  acl::Origin classify(const Url& page) const;
  bool is_local(const Url& page) const;

 private:
  Url local_[2];  // by secure
  std::optional<Url> app_base_;
  std::vector<std::string> custom_schemes_;
};

}  // namespace nuvrel::host::access
