#pragma once
// The seal library's process-wide seal-server state: the verify address (the base URL of the seal
// server's pages) and the server time of the last successful seal check.
//
// The verify address store holds 259 bytes. An address that does not fit (after the
// "/Seal/testCZ/" suffix, when one is added) is not cut short, because a cut address names some
// other page whose empty answer would count as success: it is kept as an invalid address. The
// verify operations still see "an address is set" (so they do not fall back to local checks the
// caller did not ask for), and every exchange fails with -51 until a usable address is stored.
// Not thread-safe: the library is entered by one thread at a time.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace seal::server {

inline constexpr std::size_t kVerifyAddressCapacity = 260;  // 259 bytes and the terminator
inline constexpr std::string_view kServicePath = "/Seal/testCZ/";

class VerifyAddress {
 public:
  // Replaces the address with `address` as it is (the configuration file's value).
  void store(std::string_view address);
  // Replaces the address and, when it is not empty and has no "/testCZ/", appends
  // "/Seal/testCZ/" (CSS_InitVerifyAddress and the address arguments of the exports).
  void store_normalised(std::string_view address);

  // True when no address is set: the verify operations check locally.
  bool empty() const { return text_.empty() && !overlong_; }
  // True when an address was set that did not fit the store.
  bool overlong() const { return overlong_; }
  // The stored address ("" when empty or overlong).
  const std::string& text() const { return text_; }
  // The URL of a page: the address with the page name appended. Throws SealError(-51) when the
  // address is empty, overlong, or not an http:// or https:// address (compared without regard
  // to case): the verdict must come from a web server, never from a file or another scheme.
  std::string service_url(std::string_view page) const;

 private:
  std::string text_;
  bool overlong_ = false;
};

// True when the address begins with "http://" or "https://", compared without regard to case.
bool is_web_address(std::string_view address);

// The one verify address of the process.
VerifyAddress& verify_address();

// The server time of the last successful seal check (19 characters), if any.
std::optional<std::string>& server_time();

// The value of `key` ("VERIFY_ADDR=", "TRUST_ANCHORS=") in a configuration file's first bytes:
// the key is searched as a plain substring of the text before the first zero byte; spaces after
// '=' are skipped; the value ends at CR, LF or the end. Nothing when the key is absent.
std::optional<std::string> ini_value(std::string_view first_bytes, std::string_view key);
// The "VERIFY_ADDR=" value.
std::optional<std::string> verify_address_from_ini(std::string_view first_bytes);

// The first 511 bytes of "Pelorfin.ini" in `system_dir`; nothing when it cannot be opened. Only
// the system directory is read: a file in whatever directory the host runs from could redirect
// every verification. Never throws.
std::optional<std::string> read_configuration(const std::filesystem::path& system_dir);

// Reads the configuration (read_configuration) and stores a "VERIFY_ADDR=" value unchanged into
// the verify address; a missing file or key changes nothing. Never throws.
void load_configuration(const std::filesystem::path& system_dir);

}  // namespace seal::server
