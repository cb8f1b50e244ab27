#include "context/acl.h"

namespace nuvrel::acl {
std::unique_ptr<Authority> make_authority() { return std::make_unique<Authority>(); }
}  // namespace nuvrel::acl
