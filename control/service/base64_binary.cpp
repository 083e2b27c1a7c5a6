// xsd:base64Binary values: plain base64 on OpenSSL's block codec.

#include <openssl/evp.h>

#include <string>

#include "control/service/soap_codec.h"
#include "platform/base/error.h"

namespace vellum::service {

using platform::Error;
using platform::ErrorKind;

// The output is sized to four characters per started group of three bytes, so 5 bytes take 8
// characters. It is then cut to the count EVP_EncodeBlock reports.
std::string encode_base64_binary(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  if (bytes.empty()) return out;
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(written));
  return out;
}

std::string decode_base64_binary(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    compact += c;
  }
  // Whitespace has already been removed, so an all-whitespace value decodes to no bytes.
  if (compact.empty()) return {};
  if (compact.size() % 4 != 0)
    throw Error(ErrorKind::Format, "base64Binary value has a length that is not a multiple of 4");
  // EVP_DecodeBlock writes three bytes for every four characters, padding included, so the padding
  // count is subtracted below. "QQ==" decodes to 3 bytes, of which 1 is kept.
  std::string out(compact.size() / 4 * 3, '\0');
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(compact.data()),
                                      static_cast<int>(compact.size()));
  if (written < 0) throw Error(ErrorKind::Format, "base64Binary value holds characters outside the alphabet");
  size_t padding = 0;
  if (compact.back() == '=') ++padding;
  if (compact.size() >= 2 && compact[compact.size() - 2] == '=') ++padding;
  // '=' is only valid as trailing padding; EVP_DecodeBlock accepts it elsewhere.
  if (compact.find('=') < compact.size() - padding) {
    throw Error(ErrorKind::Format, "base64Binary value has padding inside the data");
  }
  out.resize(static_cast<size_t>(written) - padding);
  return out;
}

}  // namespace vellum::service
