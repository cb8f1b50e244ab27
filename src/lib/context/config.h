// The configuration record, the window settings and the package information.
#pragma once

#include <string>
#include <vector>

#include "support/result.h"

namespace nuvrel {

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title = "Tolvane App";
  double width = 800;
  double height = 600;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
};

struct PackageInfo {
  std::string name;
  std::string version;
};

Config make_config();
PackageInfo make_package_info();

}  // namespace nuvrel
