#pragma once
// The error taxonomy shared by every layer and subsystem. C++ code throws platform::Error (or a
// type derived from it); the C boundaries and the control map it to their own result codes.

#include <stdexcept>
#include <string>

namespace platform {

enum class ErrorKind {
  Argument,     // the caller passed something unusable
  Format,       // input bytes do not have the expected shape
  Limit,        // a size or count bound was exceeded
  Unsupported,  // a feature or variant we do not handle
  Library,      // an underlying library (OpenSSL, libcurl, libxml2, PKCS#11, ...) failed
  System,       // the operating system failed (files, sockets, processes)
};

const char* error_kind_name(ErrorKind kind) noexcept;

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  ErrorKind kind() const noexcept { return kind_; }

 private:
  ErrorKind kind_;
};

inline const char* error_kind_name(ErrorKind kind) noexcept {
  switch (kind) {
    case ErrorKind::Argument: return "argument";
    case ErrorKind::Format: return "format";
    case ErrorKind::Limit: return "limit";
    case ErrorKind::Unsupported: return "unsupported";
    case ErrorKind::Library: return "library";
    case ErrorKind::System: return "system";
  }
  return "unknown";
}

}  // namespace platform
