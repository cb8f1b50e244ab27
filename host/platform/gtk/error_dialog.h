// The dialog shown when the engine's runtime is missing.
#pragma once

namespace nuvrel::platform::gtk {

// Modal, without an owner; returns when the user closes it. Its link opens in
// the default browser and leaves the dialog open.
void show_missing_runtime_dialog();

}  // namespace nuvrel::platform::gtk
