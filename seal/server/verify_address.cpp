/*
 * Holds the process-wide verify address and server time, and reads the address from
 * "Pelorfin.ini". The store marks an address of 260 bytes or more as overlong instead of cutting
 * it, and service_url throws for an overlong or empty address. load_configuration reads the file's
 * first 511 bytes and stores the "VERIFY_ADDR=" value unchanged.
 */
#include "seal/server/verify_address.h"

#include <fstream>

#include "seal/include/pelorfin.h"
#include "seal/include/seal_error.h"

namespace seal::server {

inline constexpr std::size_t kConfigurationBytes = 511;
inline constexpr std::string_view kConfigurationKey = "VERIFY_ADDR=";

void VerifyAddress::store(std::string_view address) {
  // 260 is 259 bytes plus a terminator, so a 259-byte address is the longest kept. An overlong
  // address clears the text, so text() is "" while empty() stays false.
  overlong_ = address.size() >= kVerifyAddressCapacity;
  text_ = overlong_ ? std::string() : std::string(address);
}

void VerifyAddress::store_normalised(std::string_view address) {
  std::string text(address);
  // The suffix is added only to a non-empty address that has no "/testCZ/" anywhere in it.
  if (!text.empty() && text.find("/testCZ/") == std::string::npos) text += kServicePath;
  store(text);
}

std::string VerifyAddress::service_url(std::string_view page) const {
  // Overlong is tested first, because an overlong address also has empty text and would otherwise
  // be reported as merely unset.
  if (overlong_) {
    throw SealError(CSS_ERR_SERVER_ADDRESS, platform::ErrorKind::Limit,
                    "the seal server address is longer than its 259-byte store");
  }
  if (text_.empty()) {
    throw SealError(CSS_ERR_SERVER_ADDRESS, platform::ErrorKind::Argument, "no seal server address is set");
  }
  // The page name is appended with no separator added.
  return text_ + std::string(page);
}

VerifyAddress& verify_address() {
  // Built on first call and shared by every caller for the rest of the process.
  static VerifyAddress instance;
  return instance;
}

std::optional<std::string>& server_time() {
  static std::optional<std::string> instance;
  return instance;
}

std::optional<std::string> verify_address_from_ini(std::string_view first_bytes) {
  // Text after the first zero byte is ignored; without one, all of the bytes are searched.
  const std::string_view text = first_bytes.substr(0, first_bytes.find('\0'));
  const auto key = text.find(kConfigurationKey);
  if (key == std::string_view::npos) return std::nullopt;
  std::string_view value = text.substr(key + kConfigurationKey.size());
  // std::min covers a value that is empty or all spaces, where find_first_not_of returns npos and
  // the whole value is dropped.
  value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
  // The value ends at the first CR or LF, or at the end of the text when neither occurs.
  return std::string(value.substr(0, value.find_first_of("\r\n")));
}

void load_configuration(const std::filesystem::path& system_dir, const std::filesystem::path& current_dir) {
  try {
    std::ifstream file(system_dir / "Pelorfin.ini", std::ios::binary);
    // The current directory is tried only when the system file cannot be opened.
    if (!file) file.open(current_dir / "Pelorfin.ini", std::ios::binary);
    if (!file) return;
    std::string bytes(kConfigurationBytes, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The string shrinks to the bytes actually read, so a file shorter than 511 bytes leaves no
    // trailing zeros.
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    // store, not store_normalised, so the configured text is kept exactly as written.
    if (auto value = verify_address_from_ini(bytes)) verify_address().store(*value);
  } catch (...) {
    // Configuration is optional: an unreadable file leaves the address as it was.
  }
}

}  // namespace seal::server
