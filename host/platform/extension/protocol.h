// Messages between the host and its web-process extension.
#pragma once

namespace nuvrel::platform::extension {

// Web process -> view: a page called window.ipc.postMessage.
// Parameters "(tssb)": frame id, document address, text, whether the frame
// is the top-level one.
inline constexpr const char* kPageMessage = "nuvrel.page-message";

// View -> web process: run a script in one frame of the page.
// Parameters "(ts)": frame id, script. Reply "(b)": whether the frame exists.
inline constexpr const char* kEvaluate = "nuvrel.evaluate";

// Global through which the first start-up script reaches the extension's
// native function; that script removes it again before any page script.
inline constexpr const char* kNativeHook = "__nuvrelIpcNative";

// File name of the extension module.
inline constexpr const char* kModuleFile = "libnuvrel-web-extension.so";

}  // namespace nuvrel::platform::extension
