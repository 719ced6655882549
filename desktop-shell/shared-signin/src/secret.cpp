#include "shared_signin/secret.hpp"

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace signin {

void wipe_bytes(void* data, std::size_t size) noexcept {
  if (data != nullptr && size > 0) explicit_bzero(data, size);
}

void wipe_string(std::string& text) noexcept {
  // Growing to the capacity never reallocates, and takes in the bytes a shorter value or a move left behind.
  text.resize(text.capacity());
  wipe_bytes(text.data(), text.size());
  text.clear();
}

Secret::Secret(std::string text) {
  assign(text);
  wipe_string(text);
}

Secret& Secret::operator=(const Secret& other) {
  if (this != &other) {
    Secret copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    release();
    data_ = other.data_;
    size_ = other.size_;
    mapped_ = other.mapped_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.mapped_ = 0;
  }
  return *this;
}

void Secret::assign(std::string_view text) {
  release();
  if (text.empty()) return;
  // Whole pages of its own, so that the dump exclusion covers the secret and nothing else.
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t length = (text.size() + page - 1) / page * page;
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // Also kept out of a child made by fork(), which might dump its memory.
  madvise(p, length, MADV_DONTDUMP);
  madvise(p, length, MADV_DONTFORK);
  memcpy(p, text.data(), text.size());
  data_ = static_cast<char*>(p);
  size_ = text.size();
  mapped_ = length;
}

void Secret::release() noexcept {
  if (data_ == nullptr) return;
  wipe_bytes(data_, mapped_);
  munmap(data_, mapped_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

}  // namespace signin
