#include "host/app.h"

#include <cstdlib>
#include <cstdio>

#include "support/random.h"
#include "support/z85.h"

namespace nuvrel::host {

Builder::Builder() {
  auto bytes = random_bytes(16);
  if (!bytes) {
    // Without a key no page could ever be trusted; nothing sensible remains.
    std::fprintf(stderr, "failed to draw the invoke key: %s\n", bytes.error().c_str());
    std::abort();
  }
  invoke_key_ = *z85_encode(*bytes);
}

}  // namespace nuvrel::host
