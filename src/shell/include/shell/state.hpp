#pragma once
// Application state registered and looked up by type: one value per type, living as long as
// the application.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace shell {

class StateRegistry {
 public:
  // Registers a T built from `args` unless a T is there already, which then stays untouched
  // (and nothing is built). True when this call registered it. Any thread.
  template <typename T, typename... Args>
  bool manage(Args&&... args) {
    std::lock_guard lock(mutex_);
    const std::type_index key(typeid(T));
    if (values_.count(key) != 0) return false;
    values_.emplace(key, std::make_shared<T>(std::forward<Args>(args)...));
    return true;
  }

  // The registered state of type T, or nullptr when none is. The pointer stays valid as long
  // as the registry; the value's own synchronisation is its business. Any thread.
  template <typename T>
  T* lookup() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace shell
