/*
 * Checks the fixed configuration record that make_config returns, one section at a time: top-level
 * values, the single main window, the application and security settings, the build settings and
 * the packaging settings. The package info is built from kVersionText parsed by SemVer, so the
 * SemVer tests for parsing, printing and ordering sit here too. The package version must print
 * back to the same text as the config's version string. The last test builds a whole Context from
 * the asset table descriptor and checks that its authority resolves a window-title permission for
 * the main window from a local origin.
 */
#include "context/config.h"

#include <gtest/gtest.h>

#include "context/context.h"
#include "support/semver.h"

namespace nuvrel {
namespace {

// Unset optionals and the empty plugin list are checked along with the set values, so a value
// gaining a setting also fails here.
TEST(ConfigRecord, TopLevelValues) {
  const Config config = make_config();
  EXPECT_FALSE(config.schema);
  EXPECT_EQ(config.product_name, "Nuvrel");
  EXPECT_FALSE(config.main_binary_name);
  EXPECT_EQ(config.version, "2.0.0");
  EXPECT_EQ(config.identifier, NUVREL_IDENTIFIER);
  EXPECT_TRUE(config.plugins.empty());
}

// The identifier is checked by shape rather than by exact text: its length, its number of labels
// and its last label.
TEST(ConfigRecord, IdentifierIsThreeLabelsEndingInDesktop) {
  const std::string id = make_config().identifier;
  // The length counts bytes, both dots included; two dots means exactly three labels.
  EXPECT_EQ(id.size(), 14u);
  EXPECT_EQ(std::count(id.begin(), id.end(), '.'), 2);
  EXPECT_EQ(id.substr(id.rfind('.') + 1), "desktop");
}

TEST(ConfigRecord, OneWindowMainWithThisProgramsValues) {
  const Config config = make_config();
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowConfig& main = config.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_TRUE(main.create);
  EXPECT_EQ(main.url.kind, WindowUrl::Kind::External);
  EXPECT_EQ(main.url.value, NUVREL_REMOTE_URL);
  EXPECT_EQ(main.url.value.rfind("https://", 0), 0u);
  EXPECT_EQ(main.user_agent,
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/130.0.0.0 Safari/537.36");
  // Pinning the byte count catches a lost or doubled space where the two literals above are
  // joined.
  EXPECT_EQ(main.user_agent->size(), 111u);
  EXPECT_TRUE(main.center);
  EXPECT_EQ(main.width, 1180);
  EXPECT_EQ(main.height, 800);
  EXPECT_EQ(main.min_width, 380);
  EXPECT_EQ(main.min_height, 560);
  EXPECT_FALSE(main.max_width);
  EXPECT_FALSE(main.max_height);
  EXPECT_TRUE(main.resizable);
  EXPECT_EQ(main.title, "Nuvrel");
  // The components are red, green, blue and alpha, as the object form in the reader tests shows;
  // alpha 0xFF is the value the hex forms give when no alpha digits are present.
  EXPECT_EQ(main.background_color, (Color{0x11, 0x14, 0x1D, 0xFF}));
  EXPECT_FALSE(main.theme);
  EXPECT_EQ(main.title_bar_style, TitleBarStyle::Visible);
}

// The test starts from the defaults and copies back the nine fields that make_config changes. If
// the result then equals the defaults, no other field differs, so a tenth change anywhere fails
// the final check. The first EXPECT_NE stops the test from passing when make_config returns the
// defaults. resizable and title_bar_style are asserted elsewhere but equal their defaults, so they
// are not among the nine.
TEST(ConfigRecord, SetsExactlyNineWindowFieldsAwayFromTheDefaults) {
  WindowConfig expected;  // the defaults with the nine changes undone one by one
  WindowConfig main = make_config().windows.front();
  EXPECT_NE(main, expected);
  main.url = expected.url;
  main.user_agent = expected.user_agent;
  main.center = expected.center;
  main.width = expected.width;
  main.height = expected.height;
  main.min_width = expected.min_width;
  main.min_height = expected.min_height;
  main.title = expected.title;
  main.background_color = expected.background_color;
  EXPECT_EQ(main, expected);
}

TEST(ConfigRecord, ApplicationAndSecuritySections) {
  const Config config = make_config();
  EXPECT_FALSE(config.app.tray_icon);
  EXPECT_FALSE(config.app.macos_private_api);
  EXPECT_FALSE(config.app.global_script_api);
  EXPECT_FALSE(config.app.gtk_app_id);

  const SecurityConfig& security = config.app.security;
  EXPECT_FALSE(security.csp);
  EXPECT_FALSE(security.dev_csp);
  EXPECT_FALSE(security.freeze_prototype);
  EXPECT_EQ(security.asset_csp_modification, AssetCspModification{false});
  // An empty path list compares equal to the default scope, so the asset protocol has nothing in
  // scope.
  EXPECT_EQ(security.asset_protocol.scope, FsScope{std::vector<std::filesystem::path>{}});
  EXPECT_FALSE(security.asset_protocol.enable);
  EXPECT_TRUE(std::holds_alternative<BrownfieldPattern>(security.pattern));
  ASSERT_EQ(security.capabilities.size(), 1u);
  // The single capability is given by reference to the name "default", not inline.
  EXPECT_EQ(security.capabilities.front(), CapabilityEntry{CapabilityReference{"default"}});
  EXPECT_FALSE(security.headers);
}

TEST(ConfigRecord, BuildSection) {
  const BuildConfig& build = make_config().build;
  EXPECT_FALSE(build.runner);
  // The dev URL and the relative frontend folder are the only build values set; no hook commands
  // run before dev, build or bundle.
  EXPECT_EQ(build.dev_url, "http://localhost:1420/");
  EXPECT_EQ(build.frontend_dist, FrontendSource{FrontendFolder{"../frontend"}});
  EXPECT_FALSE(build.before_dev_command);
  EXPECT_FALSE(build.before_build_command);
  EXPECT_FALSE(build.before_bundle_command);
  EXPECT_FALSE(build.features);
  EXPECT_FALSE(build.remove_unused_commands);
  EXPECT_TRUE(build.additional_watch_folders.empty());
}

TEST(ConfigRecord, PackagingSection) {
  const BundleConfig& bundle = make_config().bundle;
  EXPECT_TRUE(bundle.active);
  EXPECT_TRUE(std::holds_alternative<AllBundleFormats>(bundle.targets));
  EXPECT_EQ(bundle.create_updater_artifacts, UpdaterArtifacts{false});
  EXPECT_EQ(bundle.icon, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                   "icons/128x128@2x.png", "icons/icon.icns",
                                                   "icons/icon.ico"}));
  // One chained check covers all eleven optional bundle fields, so a failure here does not say
  // which field was set.
  EXPECT_FALSE(bundle.publisher || bundle.homepage || bundle.resources || bundle.copyright ||
               bundle.license || bundle.license_file || bundle.category ||
               bundle.file_associations || bundle.short_description || bundle.long_description ||
               bundle.external_bin);
  EXPECT_FALSE(bundle.use_local_tools_dir);

  const WindowsBundleConfig& windows = bundle.windows_settings;
  // The same chained form is used for the six optional Windows signing and installer fields.
  EXPECT_FALSE(windows.digest_algorithm || windows.certificate_thumbprint ||
               windows.timestamp_url || windows.wix || windows.nsis || windows.sign_command);
  EXPECT_FALSE(windows.tsp);
  EXPECT_TRUE(windows.allow_downgrades);
  EXPECT_EQ(windows.webview_install_mode, WebviewInstallMode{WebviewDownloadBootstrapper{true}});

  EXPECT_EQ(bundle.macos_settings.minimum_system_version, "10.13");
  EXPECT_EQ(bundle.ios_settings.minimum_system_version, "14.0");
  EXPECT_EQ(bundle.android_settings.min_sdk_version, 24u);
  EXPECT_EQ(bundle.linux_settings.rpm.release, "1");
  EXPECT_EQ(bundle.macos_settings.dmg.window_width, 660u);
  EXPECT_EQ(bundle.macos_settings.dmg.window_height, 400u);
  EXPECT_EQ(bundle.macos_settings.dmg.app_position, (DmgPosition{180, 170}));
  EXPECT_EQ(bundle.macos_settings.dmg.application_folder_position, (DmgPosition{480, 170}));
}

TEST(PackageInfo, NameVersionAuthorsDescription) {
  auto version = SemVer::parse(kVersionText);
  // ASSERT stops the test before value() is called on a failed parse.
  ASSERT_TRUE(version.ok());
  const PackageInfo info = make_package_info(version.value());
  EXPECT_EQ(info.name, "Nuvrel");
  EXPECT_EQ(info.version.major, 2u);
  EXPECT_EQ(info.version.minor, 0u);
  EXPECT_EQ(info.version.patch, 0u);
  EXPECT_TRUE(info.version.pre.empty());
  EXPECT_TRUE(info.version.build.empty());
  EXPECT_EQ(info.version.to_string(), "2.0.0");
  // This ties the two sources of version text together: the parsed kVersionText must print the
  // same as the config's version string.
  EXPECT_EQ(info.version.to_string(), make_config().version);
  EXPECT_EQ(info.authors, "Nuvrel");
  EXPECT_EQ(info.description,
            "Nuvrel \xE2\x80\x94 abonnements premium (application de bureau Windows)");
  EXPECT_EQ(info.package_name, "app");
}

TEST(SemVer, ParsesAndPrints) {
  // Each text must print back exactly. This shows that pre-release and build text are stored as
  // written, including hyphens and the leading zeros in build metadata such as "001". The largest
  // unsigned 64-bit value is accepted as the major number.
  const std::vector<std::string> good = {
      "0.0.0",
      "2.0.0",
      "1.2.3",
      "10.20.30",
      "1.0.0-alpha",
      "1.0.0-alpha.1",
      "1.0.0-0.3.7",
      "1.0.0-x.7.z.92",
      "1.0.0-alpha+001",
      "1.0.0+20130313144700",
      "1.0.0-beta+exp.sha.5114f85",
      "1.0.0+21AF26D3----117B344092BD",
      "1.0.0-alpha-a.b-c",
      "18446744073709551615.0.0",
  };
  for (const std::string& text : good) {
    auto version = SemVer::parse(text);
    ASSERT_TRUE(version.ok()) << text << ": " << version.error();
    EXPECT_EQ(version->to_string(), text);
  }
  // The pre-release part after '-' and the build part after '+' are stored without their separator
  // characters.
  auto v = SemVer::parse("1.2.3-rc.1+build.5").value();
  EXPECT_EQ(v.major, 1u);
  EXPECT_EQ(v.minor, 2u);
  EXPECT_EQ(v.patch, 3u);
  EXPECT_EQ(v.pre, "rc.1");
  EXPECT_EQ(v.build, "build.5");
}

TEST(SemVer, RefusesWhatIsNotAVersion) {
  // Refused inputs include missing or extra parts, a prefix, surrounding spaces, leading zeros in
  // numeric parts, and a numeric pre-release identifier with a leading zero ("01", while build
  // "001" is accepted above). Empty parts, bad characters, a second '+', non-ASCII bytes and a
  // major number one past the 64-bit limit are refused too.
  for (const char* text : {"",          "2",
                           "2.0",       "2.0.0.0",
                           "v2.0.0",    " 2.0.0",
                           "2.0.0 ",    "02.0.0",
                           "2.00.0",    "2.0.01",
                           "2.0.0-",    "2.0.0+",
                           "2.0.0-01",  "2.0.0-a..b",
                           "2.0.0-a_b", "2.0.0+a+b",
                           "a.b.c",     "-1.0.0",
                           "2.0.x",     "18446744073709551616.0.0",
                           "2..0",      "2.0.0-\xc3\xa9"}) {
    auto version = SemVer::parse(text);
    EXPECT_FALSE(version.ok()) << text;
    // Each refused input must also carry a non-empty error message.
    if (!version.ok()) {
      EXPECT_FALSE(version.error().empty());
    }
  }
}

TEST(SemVer, OrdersByPrecedence) {
  // The pairs cover each precedence rule. A pre-release sorts below its release, and a shorter
  // identifier list sorts below a longer one with the same prefix (alpha < alpha.1). Numeric
  // identifiers sort below alphanumeric ones (alpha.1 < alpha.beta) and compare as numbers (beta.2
  // < beta.11, not textually).
  const std::vector<std::string> ascending = {
      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
      "1.0.0-rc.1",  "1.0.0",         "1.0.1",
      "1.1.0",       "2.0.0",
  };
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(SemVer::parse(ascending[i]).value(), SemVer::parse(ascending[i + 1]).value())
        << ascending[i] << " < " << ascending[i + 1];
  }
  // Build metadata is ignored by <=>, but == still compares it, so these two versions are
  // equivalent in order yet unequal.
  const SemVer a = SemVer::parse("1.0.0+a").value();
  const SemVer b = SemVer::parse("1.0.0+b").value();
  EXPECT_TRUE((a <=> b) == 0);
  EXPECT_NE(a, b);
}

TEST(Context, BuildsWithTheParsedVersionAndTheTable) {
  // The version comes from the parsed text, and the authority must exist before the lookup
  // dereferences it.
  Context context = build_context(asset_table_descriptor());
  EXPECT_EQ(context.package.version.to_string(), "2.0.0");
  ASSERT_NE(context.authority, nullptr);
  EXPECT_TRUE(context.authority->lookup("plugin:window|title", "main", "main", acl::Origin::local())
                  .has_value());
}

}  // namespace
}  // namespace nuvrel
