#include "context/config.h"

namespace nuvrel {

Config make_config() {
  WindowConfig main;
  main.url = NUVREL_REMOTE_URL;
  main.title = "Nuvrel";
  main.width = 1180;
  main.height = 800;
  return Config{"Nuvrel", "2.0.0", NUVREL_IDENTIFIER, {main}};
}

PackageInfo make_package_info() { return {"Nuvrel", "2.0.0"}; }

}  // namespace nuvrel
