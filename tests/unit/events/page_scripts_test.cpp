// Runs the page-side event scripts and the host's registration and delivery
// scripts together in node, with a stand-in for the bridge's callbacks.
#include "host/page_scripts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "host/events/hub.h"

namespace nuvrel::host::events {
namespace {

using Json = nlohmann::json;

// Writes the program to a temporary .js file (mkstemps keeps the 3-character suffix) and runs node
// with stderr merged into stdout. Returns everything printed, or an empty string if the file
// cannot be made.
std::string run_node(const std::string& program) {
  char path[] = "/tmp/nuvrel-events-XXXXXX.js";
  int fd = mkstemps(path, 3);
  if (fd < 0) return {};
  {
    std::ofstream out(path);
    out << program;
  }
  std::string cmd = std::string("node ") + path + " 2>&1";
  std::string output;
  if (FILE* pipe = popen(cmd.c_str(), "r")) {
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), pipe)) output.append(buf.data(), n);
    pclose(pipe);
  }
  unlink(path);
  ::close(fd);
  return output;
}

// Defines the bridge callbacks that the page scripts call, recording each call in `calls`.
// runCallback stores a deep copy of the envelope as it was at that moment, and whether it is the
// very object passed first.
constexpr const char* kPrelude = R"JS(
var window = globalThis;
var calls = [];
var firstEnvelope = null;
window.__TOLVANE_INTERNALS__ = {
  runCallback: function (id, data) {
    if (firstEnvelope === null) firstEnvelope = data;
    calls.push({ handler: id, envelope: JSON.parse(JSON.stringify(data)), same: data === firstEnvelope });
  },
  unregisterCallback: function (id) { calls.push({ released: id }); }
};
)JS";

class EventPageScriptsTest : public ::testing::Test {
 protected:
  // Tests are skipped, not failed, where node cannot be run.
  void SetUp() override {
    if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node not installed";
  }
  // Prelude, then setup.js, then plugin.js, then the test body, and the value of `result` is
  // printed as JSON. Output that does not parse, such as a node error, fails the test and is
  // shown.
  Json run(const std::string& body, const std::string& result) {
    std::string program = kPrelude;
    program += std::string(page_script("events/setup.js")) + "\n";
    program += std::string(page_script("events/plugin.js")) + "\n";
    program += body + "\nconsole.log(JSON.stringify(" + result + "));\n";
    auto out = run_node(program);
    try {
      return Json::parse(out);
    } catch (const std::exception&) {
      ADD_FAILURE() << out;
      return nullptr;
    }
  }
};

// Ids 5, 9, 4 run handler 50 then 40, skipping unknown id 9 and the "other" listener. Both calls
// get one envelope object, with its id set to each listener's id before the call.
TEST_F(EventPageScriptsTest, DeliveryRunsRegisteredCallbacksInOrderWithOneEnvelope) {
  std::string body =
      registration_script("tolvane://resize", Target::window("main"), 4, 40) + ";\n" +
      registration_script("tolvane://resize", Target::any(), 5, 50) + ";\n" +
      registration_script("other", Target::any(), 6, 60) + ";\n" +
      delivery_script("tolvane://resize", {{"width", 10}, {"height", 20}}, {5, 9, 4}) + ";\n";
  auto calls = run(body, "calls");
  const Json payload = {{"width", 10}, {"height", 20}};
  ASSERT_EQ(calls.size(), 2u) << calls;
  EXPECT_EQ(calls[0]["handler"], 50);
  EXPECT_EQ(calls[0]["envelope"],
            (Json{{"event", "tolvane://resize"}, {"payload", payload}, {"id", 5}}));
  EXPECT_EQ(calls[1]["handler"], 40);
  EXPECT_EQ(calls[1]["envelope"]["id"], 4);
  EXPECT_EQ(calls[1]["same"], true);
}

// Nothing is registered, so ids 0 and 1 match no listener and no callback runs.
TEST_F(EventPageScriptsTest, DeliveryIntoAFreshPageRunsNothing) {
  auto calls = run(delivery_script("e", nullptr, {0, 1}), "calls");
  EXPECT_EQ(calls, Json::array());
}

// The globals must be read-only, hidden and non-configurable. Registry entries are configurable
// but not writable or enumerable, and the registry objects have no prototype. No `__internal` key
// may show up in Object.keys(window).
TEST_F(EventPageScriptsTest, RegistryAndGlobalsAreLockedDown) {
  std::string body = registration_script("e", Target::app(), 1, 11) + ";\n" +
                     R"JS(
function flags(o, k) { var d = Object.getOwnPropertyDescriptor(o, k);
  return [!!d.writable, !!d.enumerable, !!d.configurable]; }
var reg = window.__internal_unstable_listeners_object_id__;
var out = {
  registry: flags(window, '__internal_unstable_listeners_object_id__'),
  deliver: flags(window, '__internal_unstable_listeners_function_id__'),
  plugin: flags(window, '__TOLVANE_EVENT_PLUGIN_INTERNALS__'),
  entry: flags(reg['e'], '1'),
  protoless: Object.getPrototypeOf(reg) === null && Object.getPrototypeOf(reg['e']) === null,
  value: reg['e'][1],
  keys: Object.keys(window).filter(function (k) { return k.indexOf('__internal') === 0; })
};
)JS";
  auto out = run(body, "out");
  EXPECT_EQ(out["registry"], Json({false, false, false}));
  EXPECT_EQ(out["deliver"], Json({false, false, false}));
  EXPECT_EQ(out["plugin"], Json({false, false, false}));
  EXPECT_EQ(out["entry"], Json({false, false, true}));
  EXPECT_EQ(out["protoless"], true);
  EXPECT_EQ(out["value"], (Json{{"target", {{"kind", "App"}}}, {"handlerId", 11}}));
  EXPECT_EQ(out["keys"], Json::array());
}

// Only the filed pair ('e', 3) releases its handler 33 through unregisterCallback, while id 4 and
// event 'x' release nothing. The entry for 3 is still expected to be present afterwards.
TEST_F(EventPageScriptsTest, UnregisterListenerReleasesOnlyKnownEntries) {
  std::string body = registration_script("e", Target::any(), 3, 33) + ";\n" +
                     "__TOLVANE_EVENT_PLUGIN_INTERNALS__.unregisterListener('e', 3);\n"
                     "__TOLVANE_EVENT_PLUGIN_INTERNALS__.unregisterListener('e', 4);\n"
                     "__TOLVANE_EVENT_PLUGIN_INTERNALS__.unregisterListener('x', 3);\n"
                     "var still = window.__internal_unstable_listeners_object_id__['e'][3] !== "
                     "undefined;\n";
  EXPECT_EQ(run(body, "[calls, still]"), (Json{{{{"released", 33}}}, true}));
}

// "__proto__" and "constructor" are kept as ordinary keys, so delivering "__proto__" to id 1 runs
// handler 7. "toString" was never registered and runs nothing.
TEST_F(EventPageScriptsTest, NamesThatLookLikeObjectMembersStayData) {
  std::string body = registration_script("__proto__", Target::any(), 1, 7) + ";\n" +
                     registration_script("constructor", Target::any(), 2, 8) + ";\n" +
                     delivery_script("__proto__", 1, {1}) + ";\n" +
                     delivery_script("toString", 1, {1, 2}) + ";\n";
  auto calls = run(body, "calls");
  ASSERT_EQ(calls.size(), 1u) << calls;
  EXPECT_EQ(calls[0]["handler"], 7);
}

}  // namespace
}  // namespace nuvrel::host::events
