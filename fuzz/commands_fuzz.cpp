// Argument decoding of every command group, driven through each group's
// handle() with fuzzed bodies against fakes that run inline. Input: up to
// eight lines, each a selector byte (which command) followed by the body as
// JSON text (bytes that are no JSON go in as a raw-bytes body); a line may
// name its command instead, as "group|name body". A group that
// takes a call answers it exactly once, with valid JSON unless it is raw bytes.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "context/acl.h"
#include "fake_ports.h"
#include "fuzz_support.h"
#include "host/bridge/channel.h"
#include "host/commands/app.h"
#include "host/commands/image.h"
#include "host/commands/path.h"
#include "host/commands/resources.h"
#include "host/commands/window.h"
#include "host/events/group.h"
#include "host/events/hub.h"

namespace {

using namespace nuvrel;
using namespace nuvrel::host;
using nuvrel::testing::FakeDisplay;
using nuvrel::testing::FakeWindow;
using nuvrel::testing::InlineMainThread;

struct Command {
  std::string group;
  std::string name;
};

// Every command the access table knows, plus the channel fetch.
const std::vector<Command>& commands() {
  static const std::vector<Command> all = [] {
    std::vector<Command> out;
    for (const auto& entry : acl::command_groups()) {
      std::string_view group = entry.key;
      if (group.starts_with("core:")) group.remove_prefix(5);
      for (auto name : entry.commands) out.push_back({std::string(group), std::string(name)});
    }
    out.push_back({std::string(kChannelGroup), "fetch"});
    return out;
  }();
  return all;
}

PathEnvironment fixed_paths() {
  PathEnvironment env;
  env.getenv = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  env.read_file = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  env.current_dir = []() -> Result<std::string> { return std::string("/work/here"); };
  env.home = "/home/u";
  env.executable_dir = "/opt/nuvrel/bin";
  env.temp_dir = "/tmp";
  env.identifier = "fr.nuv.desktop";
  return env;
}

// One page's world: fresh for every input so state never leaks between runs.
struct World {
  nuvrel::testing::FakeWebviewHandle main = nuvrel::testing::make_webview("main", "main");
  InlineMainThread main_thread;
  FakeDisplay display;
  FakeWindow window{"main"};
  ChannelDataQueue queue;
  std::shared_ptr<events::Hub> hub;
  std::vector<std::unique_ptr<CommandGroup>> groups;

  World() {
    platform::Monitor monitor;
    monitor.name = "eDP-1";
    monitor.bounds = {{0, 0}, {1920, 1080}};
    monitor.work_area = {{0, 32}, {1920, 1048}};
    display.all = {monitor};
    display.cursor = std::make_pair(10.5, 20.25);
    window.monitor = monitor;
    hub = std::make_shared<events::Hub>(
        [this] { return std::vector<std::shared_ptr<WebviewContext>>{main.context}; });
    NativeAccess native;
    native.main_thread = &main_thread;
    native.display = &display;
    native.find_window = [this](std::string_view label) -> platform::Window* {
      return label == "main" ? &window : nullptr;
    };
    native.window_labels = [] { return std::vector<std::string>{"main"}; };
    native.webviews = [this] { return std::vector<std::shared_ptr<WebviewContext>>{main.context}; };
    groups.push_back(std::make_unique<PathGroup>(fixed_paths()));
    groups.push_back(std::make_unique<events::EventGroup>(hub));
    groups.push_back(std::make_unique<WindowGroup>(native));
    groups.push_back(std::make_unique<WebviewGroup>(native));
    groups.push_back(std::make_unique<AppGroup>(AppInfo{"Nuvrel", "2.0.0", "fr.nuv.desktop"}));
    groups.push_back(std::make_unique<ResourcesGroup>());
    groups.push_back(std::make_unique<ImageGroup>());
    groups.push_back(std::make_unique<ChannelGroup>(queue));
    (void)queue.store(Reply::bytes("\x01\x02"));
  }

  CommandGroup* find(std::string_view name) {
    for (auto& g : groups)
      if (g->name() == name) return g.get();
    return nullptr;
  }
};

void call(World& world, const Command& command, std::string_view body_text) {
  CommandGroup* group = world.find(command.group);
  if (!group) return;  // menu and tray are not built into this program

  std::vector<Reply> replies;
  Invocation invocation;
  auto body = nlohmann::json::parse(body_text, nullptr, false);
  if (body.is_discarded()) {
    invocation.request.body = Bytes(body_text);
  } else {
    invocation.request.body = std::move(body);
  }
  invocation.request.cmd = command.name;
  invocation.request.headers.add(std::string(kChannelIdHeader), std::string(body_text));
  invocation.caller.webview = world.main.context;
  invocation.respond = [&replies](Reply r) { replies.push_back(std::move(r)); };

  const bool taken = group->handle(command.name, invocation);
  const std::string what = command.group + "|" + command.name + " " + std::string(body_text);
  if (!taken) {
    FUZZ_CHECK(replies.empty(), what);
    return;
  }
  FUZZ_CHECK(replies.size() == 1, what + " gave " + std::to_string(replies.size()) + " replies");
  const Reply& reply = replies.front();
  if (reply.kind() != Reply::Kind::Bytes)
    FUZZ_CHECK(fuzz::is_json(reply.body()), what + " -> " + reply.body());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::as_text(data, size);
  World world;
  const auto& all = commands();
  for (int i = 0; i < 8 && !input.empty(); ++i) {
    std::string_view line = fuzz::next_line(input);
    if (line.empty()) continue;
    // "group|name body", or a selector byte and the body.
    const size_t space = line.find(' ');
    const std::string_view head = line.substr(0, space);
    const Command* command = nullptr;
    for (const auto& c : all)
      if (head.size() == c.group.size() + 1 + c.name.size() && head.starts_with(c.group) &&
          head[c.group.size()] == '|' && head.ends_with(c.name))
        command = &c;
    if (command && space != std::string_view::npos) {
      call(world, *command, line.substr(space + 1));
    } else {
      call(world, all[static_cast<unsigned char>(line.front()) % all.size()], line.substr(1));
    }
  }
  // Whatever the page did, the scripts handed to it are valid UTF-8 without NUL.
  for (const auto& script : world.main.view->scripts) {
    FUZZ_CHECK(fuzz::is_script_text(script), script);
  }
  return 0;
}
