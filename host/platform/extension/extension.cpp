// Runs inside each of the engine's web processes. Gives every frame a native
// function behind window.ipc.postMessage and forwards each message to the
// view together with the frame id and document address known to the engine,
// so the host never takes a page's word for where a message came from. Also
// runs scripts in one given frame on the host's request.
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "host/platform/extension/protocol.h"

namespace {

using namespace nuvrel::platform::extension;

// Weak references, so a function kept alive by another frame after its own
// frame is gone cannot reach a freed frame.
struct FrameRef {
  GWeakRef frame;
  GWeakRef page;
  FrameRef(WebKitFrame* f, WebKitWebPage* p) {
    g_weak_ref_init(&frame, f);
    g_weak_ref_init(&page, p);
  }
  ~FrameRef() {
    g_weak_ref_clear(&frame);
    g_weak_ref_clear(&page);
  }
  FrameRef(const FrameRef&) = delete;
  FrameRef& operator=(const FrameRef&) = delete;
};

template <class T>
struct Unref {
  void operator()(T* p) const { g_object_unref(p); }
};
template <class T>
using Ref = std::unique_ptr<T, Unref<T>>;

// Every frame of this process seen so far, by engine frame id.
std::unordered_map<uint64_t, std::unique_ptr<FrameRef>>& frames() {
  static std::unordered_map<uint64_t, std::unique_ptr<FrameRef>> map;
  return map;
}

void forget_dead_frames() {
  std::erase_if(frames(), [](auto& entry) {
    Ref<GObject> frame(static_cast<GObject*>(g_weak_ref_get(&entry.second->frame)));
    return frame == nullptr;
  });
}

void post_message(const char* text, gpointer data) {
  auto* ref = static_cast<FrameRef*>(data);
  Ref<WebKitFrame> frame(static_cast<WebKitFrame*>(g_weak_ref_get(&ref->frame)));
  Ref<WebKitWebPage> page(static_cast<WebKitWebPage*>(g_weak_ref_get(&ref->page)));
  if (!frame || !page || !text) return;
  const char* uri = webkit_frame_get_uri(frame.get());
  auto* message = webkit_user_message_new(
      kPageMessage, g_variant_new("(tssb)", static_cast<guint64>(webkit_frame_get_id(frame.get())),
                                  uri ? uri : "", text, webkit_frame_is_main_frame(frame.get())));
  webkit_web_page_send_message_to_view(page.get(), message, nullptr, nullptr, nullptr);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (world != webkit_script_world_get_default()) return;
  forget_dead_frames();
  frames()[webkit_frame_get_id(frame)] = std::make_unique<FrameRef>(frame, page);

  Ref<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
  Ref<JSCValue> global(jsc_context_get_global_object(context.get()));
  // Owned by the function from here on; freed by its destroy notify.
  auto* ref = std::make_unique<FrameRef>(frame, page).release();
  Ref<JSCValue> function(jsc_value_new_function(
      context.get(), nullptr, G_CALLBACK(post_message), ref,
      [](gpointer p) { delete static_cast<FrameRef*>(p); }, G_TYPE_NONE, 1, G_TYPE_STRING));
  jsc_value_object_define_property_data(global.get(), kNativeHook, JSC_VALUE_PROPERTY_CONFIGURABLE,
                                        function.get());
}

bool evaluate_in_frame(WebKitWebPage* page, uint64_t frame_id, const char* script) {
  auto it = frames().find(frame_id);
  if (it == frames().end()) return false;
  Ref<WebKitFrame> frame(static_cast<WebKitFrame*>(g_weak_ref_get(&it->second->frame)));
  Ref<WebKitWebPage> owner(static_cast<WebKitWebPage*>(g_weak_ref_get(&it->second->page)));
  if (!frame || owner.get() != page) return false;
  Ref<JSCContext> context(
      webkit_frame_get_js_context_for_script_world(frame.get(), webkit_script_world_get_default()));
  Ref<JSCValue> result(jsc_context_evaluate(context.get(), script, -1));
  jsc_context_clear_exception(context.get());
  return true;
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kEvaluate) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  bool done = false;
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ts)"))) {
    guint64 frame_id = 0;
    const char* script = nullptr;
    g_variant_get(parameters, "(t&s)", &frame_id, &script);
    done = evaluate_in_frame(page, frame_id, script);
  }
  webkit_user_message_send_reply(message,
                                 webkit_user_message_new(kEvaluate, g_variant_new("(b)", done)));
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
