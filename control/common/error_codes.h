#pragma once
// The control's last-error codes and their messages. A method that uses the last-error code
// sets erroCode to 0 when it starts and to one of these when it fails; GetLastErr reads it.

#include <cstdint>
#include <span>
#include <string>

namespace vellum::common {

inline constexpr int32_t kErrNone = 0;
inline constexpr int32_t kErrServiceAddressEmpty = 101;
inline constexpr int32_t kErrServiceConnectFailed = 102;
inline constexpr int32_t kErrServiceUnreachable = 110;
inline constexpr int32_t kErrLoadVoucher = 301;
inline constexpr int32_t kErrVoucherTextFormat = 401;
inline constexpr int32_t kErrVoucherIndex = 402;
inline constexpr int32_t kErrPrint = 501;
inline constexpr int32_t kErrCertificateFormat = 601;
inline constexpr int32_t kErrNoKey = 602;
// No PIN was given: the PIN form was left or confirmed empty.
inline constexpr int32_t kErrPinNotEntered = 603;

struct ErrorCodeText {
  int32_t code;
  const char* message;  // UTF-8
};

// Every code with its message, in ascending order.
std::span<const ErrorCodeText> error_code_table();

// The message of `code`; the empty string for a code outside the table.
std::string error_message(int32_t code);

}  // namespace vellum::common
