#pragma once
// The key-enumeration library, "Kestra.dll" (libkestra.so), loaded by name through the dynlib
// layer the first time the control needs it and kept for the life of the process.
//
//   initUkey()                        0 when a key is present, else 602
//   getKeyListSized(names, names_size, serials, serials_size, pin)
//                                     the certificates' names and serials, each list joined by
//                                     ","; 0..7 as getKeyList, 8 when a list does not fit
//   getKeyList(names, serials, pin)   the same without sizes (used only when the library has
//                                     no sized entry point, with buffers for many certificates)

#include <cstdint>
#include <string>

#include "platform/base/secret_text.h"

namespace vellum::certificates {

inline constexpr const char* kKeyEnumerationLibrary = "Kestra.dll";

struct KeyList {
  int32_t code = 0;
  std::string names;    // ANSI (GBK)
  std::string serials;  // ANSI
};

// initUkey. Raises platform::Error when the library or its functions are missing.
int32_t key_present();

// The certificates on the key after giving it `ansi_pin`, with room for many certificates
// (the library's own limits: 255 bytes per name, 41 per serial). Raises as key_present().
KeyList list_certificates(const platform::SecretText& ansi_pin);

}  // namespace vellum::certificates
