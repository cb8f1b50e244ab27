/*
 * Fills a string of the requested length from getrandom, looping because one call may return fewer
 * bytes than asked and retrying calls interrupted by a signal.
 */
#include "support/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace nuvrel {

Result<std::string> random_bytes(std::size_t count) {
  std::string out(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    ssize_t got = getrandom(out.data() + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("getrandom: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return out;
}

}  // namespace nuvrel
