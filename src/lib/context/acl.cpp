#include "context/acl.h"

namespace nuvrel::acl {

struct GrantEntry {};

namespace {
class EmptyAuthority final : public Authority {
 public:
  std::optional<std::vector<GrantEntry>> lookup(std::string_view, std::string_view,
                                                std::string_view, const Origin&) const override {
    return std::nullopt;
  }
  bool application_commands_listed() const override { return false; }
};
}  // namespace

std::unique_ptr<Authority> make_authority() { return std::make_unique<EmptyAuthority>(); }
}  // namespace nuvrel::acl
