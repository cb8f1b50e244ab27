// The access-control table: permission catalog, resolved grants and the
// authority that answers lookups.
#pragma once

#include <memory>

namespace nuvrel::acl {

class Authority {
 public:
  virtual ~Authority() = default;
};

std::unique_ptr<Authority> make_authority();

}  // namespace nuvrel::acl
