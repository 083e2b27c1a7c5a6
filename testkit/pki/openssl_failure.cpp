/*
 * Collects every queued OpenSSL error into one message, which also empties the queue. For example,
 * "signing: <first error>; <second error>". With an empty queue the message is just `what`.
 */
#include "testkit/pki/openssl_failure.h"

#include <openssl/err.h>

#include "platform/base/error.h"

namespace testkit::detail {

void throw_openssl_failure(const std::string& what) {
  std::string message = what;
  unsigned long code = 0;
  const char* separator = ": ";
  while ((code = ERR_get_error()) != 0) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    message += separator;
    message += text;
    separator = "; ";
  }
  throw platform::Error(platform::ErrorKind::Library, message);
}

}  // namespace testkit::detail
