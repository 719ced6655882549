#pragma once
// A text that must never be printed: tokens and the record text that holds them.
// It wipes its bytes when it ends and has no stream operator, so no log line can carry one by accident.

#include <string>
#include <string_view>

namespace signin {

class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string text) : text_(std::move(text)) {}
  Secret(const Secret& other) : text_(other.text_) {}
  Secret(Secret&& other) noexcept : text_(std::move(other.text_)) { other.wipe(); }
  Secret& operator=(const Secret& other) {
    if (this != &other) { wipe(); text_ = other.text_; }
    return *this;
  }
  Secret& operator=(Secret&& other) noexcept {
    if (this != &other) { wipe(); text_ = std::move(other.text_); other.wipe(); }
    return *this;
  }
  ~Secret() { wipe(); }

  // The bytes, for the one place that must send or store them.
  std::string_view reveal() const { return text_; }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  friend bool operator==(const Secret& a, const Secret& b) { return a.text_ == b.text_; }

 private:
  void wipe() noexcept;
  std::string text_;
};

}  // namespace signin
