// Owning pointers for GObjects and other C handles, so that no release is
// ever written by hand in control flow.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace nuvrel::platform::gtk {

// Holds one reference to a GObject.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns (the result of a *_new call).
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  // Adds a reference of its own; sinks a floating one.
  static GObjectPtr ref(T* object) {
    if (object) g_object_ref_sink(object);
    return GObjectPtr(object);
  }
  GObjectPtr(const GObjectPtr& other) : p_(other.p_) {
    if (p_) g_object_ref(p_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~GObjectPtr() {
    if (p_) g_object_unref(p_);
  }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { GObjectPtr().swap(*this); }
  void swap(GObjectPtr& other) noexcept { std::swap(p_, other.p_); }

 private:
  explicit GObjectPtr(T* p) : p_(p) {}
  T* p_ = nullptr;
};

// A C handle with its release function.
template <class T, void (*Release)(T*)>
struct CDeleter {
  void operator()(T* p) const {
    if (p) Release(p);
  }
};
template <class T, void (*Release)(T*)>
using CHandle = std::unique_ptr<T, CDeleter<T, Release>>;

inline void free_gchar(gchar* p) { g_free(p); }
using GCharPtr = CHandle<gchar, free_gchar>;
using GErrorPtr = CHandle<GError, g_error_free>;
using GVariantPtr = CHandle<GVariant, g_variant_unref>;

// A signal connection removed when the owner goes away (only if the
// instance is still alive: a weak pointer watches it).
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {
    if (instance_) g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
  }
  SignalConnection(SignalConnection&& o) noexcept
      : instance_(nullptr), id_(std::exchange(o.id_, 0)) {
    if (o.instance_) {
      g_object_remove_weak_pointer(G_OBJECT(o.instance_), &o.instance_);
      instance_ = std::exchange(o.instance_, nullptr);
      g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
    }
  }
  SignalConnection& operator=(SignalConnection&&) = delete;
  SignalConnection(const SignalConnection&) = delete;
  ~SignalConnection() {
    if (instance_) {
      g_signal_handler_disconnect(instance_, id_);
      g_object_remove_weak_pointer(G_OBJECT(instance_), &instance_);
    }
  }

 private:
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

}  // namespace nuvrel::platform::gtk
