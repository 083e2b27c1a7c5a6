#pragma once
// Turns the OpenSSL error queue into a platform::Error (kind Library).

#include <string>

namespace testkit::detail {

// Throws platform::Error(Library, "<what>: <queued OpenSSL errors>") and clears the queue.
[[noreturn]] void throw_openssl_failure(const std::string& what);

// Throws through throw_openssl_failure when ok is false (OpenSSL's 1 / 0 results).
inline void check_openssl(int result, const char* what) {
  if (result <= 0) throw_openssl_failure(what);
}

}  // namespace testkit::detail
