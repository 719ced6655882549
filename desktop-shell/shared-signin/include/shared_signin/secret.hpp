#pragma once
// A text that must never be printed: tokens and the record text that holds them.
// It wipes its bytes when it ends and has no stream operator, so no log line can carry one by accident.
// Its bytes live in pages of their own that are left out of core dumps.

#include <cstddef>
#include <string>
#include <string_view>

namespace signin {

class Secret {
 public:
  Secret() = default;
  // Takes the text in and wipes the given string's buffer, which is ordinary memory.
  explicit Secret(std::string text);
  explicit Secret(std::string_view text) { assign(text); }
  explicit Secret(const char* text) { assign(text); }
  Secret(const Secret& other) { assign(other.reveal()); }
  Secret(Secret&& other) noexcept : data_(other.data_), size_(other.size_), mapped_(other.mapped_) {
    other.data_ = nullptr;
    other.size_ = 0;
    other.mapped_ = 0;
  }
  Secret& operator=(const Secret& other);
  Secret& operator=(Secret&& other) noexcept;
  ~Secret() { release(); }

  // The bytes, for the one place that must send or store them.
  std::string_view reveal() const { return {data_ != nullptr ? data_ : "", size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  friend bool operator==(const Secret& a, const Secret& b) { return a.reveal() == b.reveal(); }

 private:
  void assign(std::string_view text);
  void release() noexcept;
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // bytes mapped for data_
};

// Overwrites a buffer in a way the optimiser may not drop.
void wipe_bytes(void* data, std::size_t size) noexcept;

// Wipes a string's whole buffer (its capacity, which may hold an older, longer value) and empties it.
void wipe_string(std::string& text) noexcept;

}  // namespace signin
