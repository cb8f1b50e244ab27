/*
 * Builds this program's compiled-in configuration: the main window over the shell's member
 * defaults, the record that holds it as its only window, and the package information.
 * build_context calls make_config, checks the window address, parses kVersionText and then passes
 * the parsed version to make_package_info.
 */
#include "context/config.h"

namespace nuvrel {

WindowConfig make_main_window_config() {
  WindowConfig main;  // the shell's defaults, then the nine values of this program
  main.label = "main";
  // Marked External directly, without going through WindowUrl::from_text; build_context rejects
  // the start-up if Url::parse refuses this text.
  main.url = WindowUrl::external(NUVREL_REMOTE_URL);
  main.user_agent = std::string(kUserAgent);
  main.center = true;
  main.width = 1180;
  main.height = 800;
  main.min_width = 380;
  main.min_height = 560;
  main.title = std::string(kProductName);
  main.background_color = Color{0x11, 0x14, 0x1D, 0xFF};
  return main;
}

Config make_config() {
  Config config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kVersionText);
  config.identifier = NUVREL_IDENTIFIER;
  config.windows = {make_main_window_config()};

  config.app.security.asset_csp_modification = false;
  // Turns the file-asset scheme off and gives it an empty allow list.
  config.app.security.asset_protocol = {std::vector<std::filesystem::path>{}, false};
  config.app.security.pattern = BrownfieldPattern{};
  config.app.security.capabilities = {CapabilityReference{"default"}};

  config.build.dev_url = "http://localhost:1420/";
  config.build.frontend_dist = FrontendFolder{"../frontend"};

  config.bundle.active = true;
  config.bundle.targets = AllBundleFormats{};
  config.bundle.create_updater_artifacts = false;
  config.bundle.icon = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                        "icons/icon.icns", "icons/icon.ico"};
  // The `true` is the silent flag; this value and allow_downgrades equal the member defaults.
  config.bundle.windows_settings.webview_install_mode = WebviewDownloadBootstrapper{true};
  config.bundle.windows_settings.allow_downgrades = true;
  return config;
}

PackageInfo make_package_info(SemVer version) {
  // Positional: name, version, authors, description, package name.
  return PackageInfo{
      std::string(kProductName),
      std::move(version),
      "Nuvrel",
      "Nuvrel \u2014 abonnements premium (application de bureau Windows)",
      "app",
  };
}

}  // namespace nuvrel
