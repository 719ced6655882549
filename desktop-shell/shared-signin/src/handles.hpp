#pragma once
// Owning types for the library's C handles (GObjects, GErrors, GLib memory, libsecret values), so
// that no path leaks one or releases it twice.

#include <glib-object.h>

#include <memory>

namespace signin {

// Calls `Release` on a handle that is not null (unique_ptr never calls a deleter on null).
template <auto Release>
struct Releaser {
  template <class T>
  void operator()(T* handle) const {
    Release(handle);
  }
};

// A handle released by `Release`, e.g. `Owned<SecretValue, &secret_value_unref>`.
template <class T, auto Release>
using Owned = std::unique_ptr<T, Releaser<Release>>;

// One reference to a GObject (or an instance of any subclass).
template <class T>
using Object = Owned<T, &g_object_unref>;

using ErrorPtr = Owned<GError, &g_error_free>;
// Memory GLib hands over with g_free as its release: strings, encoded bytes.
template <class T = gchar>
using GlibMemory = Owned<T, &g_free>;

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

}  // namespace signin
