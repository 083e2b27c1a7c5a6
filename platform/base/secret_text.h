#pragma once
// Text that must not outlive its use in memory (PINs): kept in one heap buffer that is
// overwritten before it is released or replaced. Move-only, so no stray copy is made by
// accident; c_str() hands it to C interfaces.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include <strings.h>

namespace platform {

class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) { assign(text); }
  SecretText(SecretText&& other) noexcept : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}
  SecretText& operator=(SecretText&& other) noexcept {
    if (this != &other) {
      clear();
      data_ = std::move(other.data_);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { clear(); }

  void assign(std::string_view text) {
    clear();
    data_ = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(data_.get(), text.data(), text.size());
    data_[text.size()] = '\0';
    size_ = text.size();
  }
  // Overwrites the bytes, then releases them.
  void clear() noexcept {
    if (data_) explicit_bzero(data_.get(), size_ + 1);
    data_.reset();
    size_ = 0;
  }

  bool empty() const noexcept { return size_ == 0; }
  std::size_t size() const noexcept { return size_; }
  const char* c_str() const noexcept { return data_ ? data_.get() : ""; }
  std::string_view view() const noexcept { return {c_str(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

}  // namespace platform
