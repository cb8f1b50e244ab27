// The configuration record and the package information.
//
// The record follows the shell's settings model: every field the document
// lists, in declared order, with the shell's default as member initialiser.
// make_config() sets this program's values. Nothing here is read at run time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "context/window_config.h"
#include "support/result.h"
#include "support/semver.h"

namespace nuvrel {

// ---------------------------------------------------------------------------
// Security section

// A content security policy: the policy text, or directive name → sources.
using ContentSecurityPolicy =
    std::variant<std::string, std::map<std::string, std::vector<std::string>>>;

// The asset-policy modification switch: a flag for all of the shell's
// additions, or the directive names whose additions are switched off.
using AssetCspModification = std::variant<bool, std::vector<std::string>>;

// Scope of the file-asset scheme.
struct FsScopeLists {
  std::vector<std::filesystem::path> allow;
  std::vector<std::filesystem::path> deny;
  std::optional<bool> require_literal_leading_dot;
  bool operator==(const FsScopeLists&) const = default;
};
// The list of allowed paths, or allow and deny lists.
using FsScope = std::variant<std::vector<std::filesystem::path>, FsScopeLists>;

struct AssetProtocolConfig {
  FsScope scope = std::vector<std::filesystem::path>{};
  bool enable = false;
  bool operator==(const AssetProtocolConfig&) const = default;
};

// The bridge pattern: direct ("brownfield"), or isolated behind a folder's
// isolation application.
struct BrownfieldPattern {
  bool operator==(const BrownfieldPattern&) const = default;
};
struct IsolationPattern {
  std::filesystem::path dir;
  bool operator==(const IsolationPattern&) const = default;
};
using BridgePattern = std::variant<BrownfieldPattern, IsolationPattern>;

// A capability given in full (the program only refers to one by name).
struct Capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> remote_urls;  // URL patterns of remote origins
  bool local = true;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<std::string> permissions;  // permission references
  std::optional<std::vector<std::string>> platforms;
  bool operator==(const Capability&) const = default;
};
struct CapabilityReference {
  std::string identifier;
  bool operator==(const CapabilityReference&) const = default;
};
using CapabilityEntry = std::variant<Capability, CapabilityReference>;

// The value of one configured response header.
using HeaderValue =
    std::variant<std::string, std::vector<std::string>, std::map<std::string, std::string>>;

// Thirteen optional response headers, in the document's order.
struct HeaderConfig {
  std::optional<HeaderValue> access_control_allow_credentials;
  std::optional<HeaderValue> access_control_allow_headers;
  std::optional<HeaderValue> access_control_allow_methods;
  std::optional<HeaderValue> access_control_expose_headers;
  std::optional<HeaderValue> access_control_max_age;
  std::optional<HeaderValue> cross_origin_embedder_policy;
  std::optional<HeaderValue> cross_origin_opener_policy;
  std::optional<HeaderValue> cross_origin_resource_policy;
  std::optional<HeaderValue> permissions_policy;  // header "Permission-Policy"
  std::optional<HeaderValue> service_worker_allowed;
  std::optional<HeaderValue> timing_allow_origin;
  std::optional<HeaderValue> x_content_type_options;
  std::optional<HeaderValue> tolvane_custom_header;
  bool operator==(const HeaderConfig&) const = default;
};

struct SecurityConfig {
  std::optional<ContentSecurityPolicy> csp;
  std::optional<ContentSecurityPolicy> dev_csp;
  bool freeze_prototype = false;
  AssetCspModification asset_csp_modification = false;
  AssetProtocolConfig asset_protocol;
  BridgePattern pattern = BrownfieldPattern{};
  std::vector<CapabilityEntry> capabilities;
  std::optional<HeaderConfig> headers;
  bool operator==(const SecurityConfig&) const = default;
};

// ---------------------------------------------------------------------------
// Application section

struct TrayIconConfig {
  std::optional<std::string> id;
  std::filesystem::path icon_path;
  bool icon_as_template = false;
  bool show_menu_on_left_click = true;
  std::optional<std::string> title;
  std::optional<std::string> tooltip;
  bool operator==(const TrayIconConfig&) const = default;
};

// The application section without its window list, which is
// Config::windows (kept at the top for its many readers).
struct AppConfig {
  SecurityConfig security;
  std::optional<TrayIconConfig> tray_icon;
  bool macos_private_api = false;
  bool global_script_api = false;  // inject no global script API object
  bool gtk_app_id = false;
  bool operator==(const AppConfig&) const = default;
};

// ---------------------------------------------------------------------------
// Build section

// A command of the build: a script, optionally with its folder.
struct BuildCommand {
  std::string script;
  std::optional<std::filesystem::path> cwd;
  bool wait = false;  // for the command before development: wait for it to end
  bool operator==(const BuildCommand&) const = default;
};

struct FrontendUrl {
  std::string url;
  bool operator==(const FrontendUrl&) const = default;
};
struct FrontendFolder {
  std::filesystem::path path;
  bool operator==(const FrontendFolder&) const = default;
};
struct FrontendFiles {
  std::vector<std::filesystem::path> files;
  bool operator==(const FrontendFiles&) const = default;
};
using FrontendSource = std::variant<FrontendUrl, FrontendFolder, FrontendFiles>;

struct BuildConfig {
  std::optional<BuildCommand> runner;
  std::optional<std::string> dev_url;  // URL text, not parsed: the program never uses it
  std::optional<FrontendSource> frontend_dist;
  std::optional<BuildCommand> before_dev_command;
  std::optional<BuildCommand> before_build_command;
  std::optional<BuildCommand> before_bundle_command;
  std::optional<std::vector<std::string>> features;
  bool remove_unused_commands = false;
  std::vector<std::filesystem::path> additional_watch_folders;
  bool operator==(const BuildConfig&) const = default;
};

// ---------------------------------------------------------------------------
// Packaging section

enum class BundleFormat { Deb, Rpm, AppImage, Msi, Nsis, App, Dmg };
struct AllBundleFormats {
  bool operator==(const AllBundleFormats&) const = default;
};
using BundleTargets = std::variant<AllBundleFormats, std::vector<BundleFormat>>;

// The update-artefact setting: a flag, or artefacts compatible with the
// first updater version.
struct UpdaterV1Compatible {
  bool operator==(const UpdaterV1Compatible&) const = default;
};
using UpdaterArtifacts = std::variant<bool, UpdaterV1Compatible>;

using BundleResources = std::variant<std::vector<std::string>, std::map<std::string, std::string>>;

struct FileAssociation {
  std::vector<std::string> extensions;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> mime_type;
  bool operator==(const FileAssociation&) const = default;
};

// How the WebView2 runtime is installed with the program.
struct WebviewInstallSkip {
  bool operator==(const WebviewInstallSkip&) const = default;
};
struct WebviewDownloadBootstrapper {
  bool silent = true;
  bool operator==(const WebviewDownloadBootstrapper&) const = default;
};
struct WebviewEmbedBootstrapper {
  bool silent = true;
  bool operator==(const WebviewEmbedBootstrapper&) const = default;
};
struct WebviewOfflineInstaller {
  bool silent = true;
  bool operator==(const WebviewOfflineInstaller&) const = default;
};
// The only mode that makes the shell look for a runtime in the resources.
struct WebviewFixedRuntime {
  std::filesystem::path path;
  bool operator==(const WebviewFixedRuntime&) const = default;
};
using WebviewInstallMode =
    std::variant<WebviewInstallSkip, WebviewDownloadBootstrapper, WebviewEmbedBootstrapper,
                 WebviewOfflineInstaller, WebviewFixedRuntime>;

struct WixConfig {
  std::vector<std::string> languages;
  std::optional<std::filesystem::path> template_path;
  bool operator==(const WixConfig&) const = default;
};
struct NsisConfig {
  std::optional<std::filesystem::path> template_path;
  std::vector<std::string> languages;
  bool operator==(const NsisConfig&) const = default;
};

struct WindowsBundleConfig {
  std::optional<std::string> digest_algorithm;
  std::optional<std::string> certificate_thumbprint;
  std::optional<std::string> timestamp_url;
  bool tsp = false;  // timestamp protocol
  WebviewInstallMode webview_install_mode = WebviewDownloadBootstrapper{true};
  bool allow_downgrades = true;
  std::optional<WixConfig> wix;
  std::optional<NsisConfig> nsis;
  std::optional<BuildCommand> sign_command;
  bool operator==(const WindowsBundleConfig&) const = default;
};

struct DebConfig {
  std::optional<std::vector<std::string>> depends;
  std::optional<std::string> section;
  std::optional<std::string> priority;
  bool operator==(const DebConfig&) const = default;
};
struct RpmConfig {
  std::optional<std::vector<std::string>> depends;
  std::string release = "1";
  uint32_t epoch = 0;
  bool operator==(const RpmConfig&) const = default;
};
struct AppImageConfig {
  bool bundle_media_framework = false;
  bool bundle_xdg_open = false;
  bool operator==(const AppImageConfig&) const = default;
};
struct LinuxBundleConfig {
  AppImageConfig appimage;
  DebConfig deb;
  RpmConfig rpm;
  bool operator==(const LinuxBundleConfig&) const = default;
};

struct DmgPosition {
  uint32_t x = 0;
  uint32_t y = 0;
  bool operator==(const DmgPosition&) const = default;
};
struct DmgConfig {
  uint32_t window_width = 660;
  uint32_t window_height = 400;
  DmgPosition app_position{180, 170};
  DmgPosition application_folder_position{480, 170};
  bool operator==(const DmgConfig&) const = default;
};
struct MacBundleConfig {
  std::optional<std::string> minimum_system_version = "10.13";
  std::optional<std::string> signing_identity;
  bool hardened_runtime = true;
  DmgConfig dmg;
  bool operator==(const MacBundleConfig&) const = default;
};
struct IosBundleConfig {
  std::string minimum_system_version = "14.0";
  std::optional<std::string> development_team;
  bool operator==(const IosBundleConfig&) const = default;
};
struct AndroidBundleConfig {
  uint32_t min_sdk_version = 24;
  std::optional<uint32_t> version_code;
  bool operator==(const AndroidBundleConfig&) const = default;
};

struct BundleConfig {
  bool active = false;
  BundleTargets targets = AllBundleFormats{};
  UpdaterArtifacts create_updater_artifacts = false;
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::vector<std::string> icon;
  std::optional<BundleResources> resources;
  std::optional<std::string> copyright;
  std::optional<std::string> license;
  std::optional<std::filesystem::path> license_file;
  std::optional<std::string> category;
  std::optional<std::vector<FileAssociation>> file_associations;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  bool use_local_tools_dir = false;
  std::optional<std::vector<std::string>> external_bin;
  WindowsBundleConfig windows_settings;
  LinuxBundleConfig linux_settings;
  MacBundleConfig macos_settings;
  IosBundleConfig ios_settings;
  AndroidBundleConfig android_settings;
  bool operator==(const BundleConfig&) const = default;
};

// ---------------------------------------------------------------------------
// The record

struct Config {
  std::optional<std::string> schema;
  std::optional<std::string> product_name;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;
  std::string identifier;
  // The application section: its window list here, the rest in `app`.
  std::vector<WindowConfig> windows;
  AppConfig app;
  BuildConfig build;
  BundleConfig bundle;
  std::map<std::string, nlohmann::json> plugins;
  bool operator==(const Config&) const = default;
};

// The package information, a separate member of the application context.
struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;  // the package name
  bool operator==(const PackageInfo&) const = default;
};

// Compiled-in texts that other code checks or parses.
inline constexpr std::string_view kProductName = "Nuvrel";
inline constexpr std::string_view kVersionText = "2.0.0";  // parsed by the context builder
inline constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/130.0.0.0 Safari/537.36";

// This program's window `main`, and the record around it.
WindowConfig make_main_window_config();
Config make_config();
// `version` is kVersionText, already parsed (the builder fails start-up when
// it does not parse).
PackageInfo make_package_info(SemVer version);

}  // namespace nuvrel
