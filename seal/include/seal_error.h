#pragma once
// The error thrown inside the seal library when an operation has a result code of its own
// (enum css_result in pelorfin.h). The C boundary returns that code; other platform::Error
// kinds are mapped there by each export's fallback code.

#include <cstdint>
#include <string>

#include "platform/base/error.h"

namespace seal {

class SealError : public platform::Error {
 public:
  SealError(std::int32_t code, platform::ErrorKind kind, const std::string& message)
      : platform::Error(kind, message), code_(code) {}
  std::int32_t code() const noexcept { return code_; }

 private:
  std::int32_t code_;
};

}  // namespace seal
