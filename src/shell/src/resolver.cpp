// The resolver: one answer per page call, from whichever thread has it.

#include <mutex>

#include "shell/invoke.hpp"

namespace shell {

struct Resolver::State {
  std::string command;
  std::mutex mutex;
  std::function<void(PageAnswer)> deliver;  // emptied by the first answer
};

namespace {

std::string dump(const nlohmann::json& value) {
  // A result string that is not UTF-8 must not throw here: its bad bytes become U+FFFD.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Resolver::Resolver(std::string command, std::function<void(PageAnswer)> deliver)
    : state_(std::make_unique<State>()) {
  state_->command = std::move(command);
  state_->deliver = std::move(deliver);
}

Resolver::Resolver(Resolver&& other) noexcept = default;

Resolver& Resolver::operator=(Resolver&& other) noexcept {
  if (this != &other) {
    // The call this one held would otherwise vanish without an answer.
    if (pending()) reject(rejection_text(Rejection::kNoAnswer, state_->command));
    state_ = std::move(other.state_);
  }
  return *this;
}

Resolver::~Resolver() {
  if (!pending()) return;
  try {
    reject(rejection_text(Rejection::kNoAnswer, state_->command));
  } catch (...) {
    // Only allocation can fail here; the page then waits, which is all that is left to do.
  }
}

bool Resolver::pending() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return static_cast<bool>(state_->deliver);
}

void Resolver::resolve(const nlohmann::json& value) {
  if (!state_) return;
  std::function<void(PageAnswer)> deliver;
  {
    std::lock_guard lock(state_->mutex);
    deliver = std::move(state_->deliver);
    state_->deliver = nullptr;
  }
  if (deliver) deliver(PageAnswer{true, dump(value)});
}

void Resolver::reject(std::string_view text) {
  if (!state_) return;
  std::function<void(PageAnswer)> deliver;
  {
    std::lock_guard lock(state_->mutex);
    deliver = std::move(state_->deliver);
    state_->deliver = nullptr;
  }
  if (deliver) deliver(PageAnswer{false, dump(nlohmann::json(std::string(text)))});
}

void Resolver::reject(const InvalidArgument& fault) { reject(fault.message); }

}  // namespace shell
