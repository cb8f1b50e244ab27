// The application context: everything the program needs, built once from
// compile-time constants and then owned by the host until exit.
#pragma once

#include <memory>
#include <stdexcept>

#include "context/acl.h"
#include "context/assets.h"
#include "context/config.h"
#include "context/icon.h"

namespace nuvrel {

struct Context {
  Config config;
  PackageInfo package;
  std::unique_ptr<acl::Authority> authority;
  std::unique_ptr<AssetProvider> assets;
  Icon icon;
};

// A compiled-in value that cannot be used. Thrown only on the
// context-creation thread, where it ends start-up.
class ContextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Builds the context. Throws ContextError when a compiled-in value does not
// parse (the remote address, the version, a window pattern).
Context build_context(AssetTableDescriptor assets);

}  // namespace nuvrel
