#include "shared_signin/secret.hpp"

#include <string.h>

namespace signin {

void Secret::wipe() noexcept {
  // Growing to the capacity never reallocates, and takes in the bytes a shorter value or a
  // move left behind in the buffer; explicit_bzero is a store the optimiser may not drop.
  text_.resize(text_.capacity());
  explicit_bzero(text_.data(), text_.size());
  text_.clear();
}

}  // namespace signin
