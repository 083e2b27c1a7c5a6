#pragma once
// The hidden EStamp form (TForm5) and its component EStamp1: the EStamp component library,
// "EStamp.dll", loaded by name through the dynlib layer when the form is made (at the first
// "ZK" operation) and released with the form.
//
//   OCX_CSS_SetServerUrl(address)                         0 when accepted
//   OCX_CSS_SignData(data, chars, seal id, address, "")   signed seal text; empty on failure
//   OCX_CSS_VerifyDataEx(data, chars, seal, chars)        seal picture text; empty on failure
//   OCX_CSS_UK_GetLastError()                              the last failure's text
// Texts cross as UTF-8, lengths are counts of characters.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dynlib/dynlib.h"

namespace vellum::stamping {

inline constexpr const char* kEStampLibrary = "EStamp.dll";

class EStampComponent {
 public:
  // Loads the component. Raises platform::Error naming the component and the reason when it
  // is not installed or lacks one of its four functions.
  static std::unique_ptr<EStampComponent> load();

  int32_t OCX_CSS_SetServerUrl(const std::string& address) const;
  std::string OCX_CSS_SignData(const std::string& data, int32_t chars, const std::string& seal_id,
                               const std::string& address, const std::string& cert_verify) const;
  std::string OCX_CSS_VerifyDataEx(const std::string& data, int32_t chars, const std::string& seal,
                                   int32_t seal_chars) const;
  std::string OCX_CSS_UK_GetLastError() const;

 private:
  explicit EStampComponent(platform::DynLib library);

  platform::DynLib library_;
  int32_t (*set_server_url_)(const char*) = nullptr;
  const char* (*sign_data_)(const char*, int32_t, const char*, const char*, const char*) = nullptr;
  const char* (*verify_data_)(const char*, int32_t, const char*, int32_t) = nullptr;
  const char* (*last_error_)() = nullptr;
};

// TForm5: never shown; holds EStamp1.
struct TForm5 {
  std::unique_ptr<EStampComponent> EStamp1;
};

// Number of characters (code points) of a UTF-8 text, as the component counts lengths.
int32_t character_count(const std::string& utf8);

}  // namespace vellum::stamping
