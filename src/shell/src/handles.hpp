#pragma once
// Owning types for the layer's C handles (GObjects, GBytes, GErrors, GLib strings, WebKit and
// libsoup boxed types), so that no path leaks one or releases it twice, and the signal watches
// whose ownership GLib holds on our behalf.

#include <glib-object.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace shell {

// Calls `Release` on a handle that is not null (unique_ptr never calls a deleter on null).
template <auto Release>
struct Releaser {
  template <class T>
  void operator()(T* handle) const {
    Release(handle);
  }
};

// A handle released by `Release`, e.g. `Owned<WebKitUserScript, &webkit_user_script_unref>`.
template <class T, auto Release>
using Owned = std::unique_ptr<T, Releaser<Release>>;

// One reference to a GObject (or an instance of any subclass).
template <class T>
using Object = Owned<T, &g_object_unref>;

using Bytes = Owned<GBytes, &g_bytes_unref>;
using ErrorPtr = Owned<GError, &g_error_free>;
// Memory GLib hands over with g_free as its release: strings, decoded bytes.
template <class T = gchar>
using GlibMemory = Owned<T, &g_free>;

// Takes a new reference to `object` (not null).
template <class T>
Object<T> add_ref(T* object) {
  return Object<T>(static_cast<T*>(g_object_ref(object)));
}

// Fills an owning pointer through a C out-parameter: `call(..., out_arg(error))`. The handle is
// taken over when the full expression ends.
template <class T, class D>
class OutArg {
 public:
  explicit OutArg(std::unique_ptr<T, D>& owner) : owner_(owner) {}
  OutArg(const OutArg&) = delete;
  OutArg& operator=(const OutArg&) = delete;
  ~OutArg() { owner_.reset(raw_); }
  operator T**() { return &raw_; }

 private:
  std::unique_ptr<T, D>& owner_;
  T* raw_ = nullptr;
};

template <class T, class D>
OutArg<T, D> out_arg(std::unique_ptr<T, D>& owner) {
  return OutArg<T, D>(owner);
}

// A weak reference to a GObject: it does not keep the object, and knows when it has gone.
// Created and dropped on any thread (GLib's weak references are thread-safe).
template <class T>
class WeakObject {
 public:
  explicit WeakObject(T* object) { g_weak_ref_init(&ref_, object); }
  ~WeakObject() { g_weak_ref_clear(&ref_); }
  WeakObject(const WeakObject&) = delete;
  WeakObject& operator=(const WeakObject&) = delete;

  // A reference to the object while it lives; null once it has gone.
  Object<T> lock() { return Object<T>(static_cast<T*>(g_weak_ref_get(&ref_))); }

 private:
  GWeakRef ref_;
};

// Connects `callback` to `signal` of `instance`; it is called with `watch.get()` as its data.
// The connection holds a share of `watch`: one watch may serve several connections, and it ends
// with the last of them (when it is disconnected or the instance finalized). Main thread.
template <class T>
gulong connect_watch(gpointer instance, const char* signal, GCallback callback, std::shared_ptr<T> watch) {
  GClosure* closure = g_cclosure_new(callback, const_cast<std::remove_const_t<T>*>(watch.get()), nullptr);
  g_closure_add_finalize_notifier(closure, new std::shared_ptr<T>(std::move(watch)), [](gpointer share, GClosure*) {
    delete static_cast<std::shared_ptr<T>*>(share);
  });
  return g_signal_connect_closure(instance, signal, closure, FALSE);
}

}  // namespace shell
