#pragma once
// Stamping through the seal library (the "QM" provider): stampMV's call of CSS_SignData, and
// the host side of the library's questions while the control runs: its PIN question answered
// with the PIN the control holds (or through the ui layer's PIN form) and its message boxes
// shown through the ui layer.

#include <string>

#include "platform/base/secret_text.h"

namespace vellum::stamping {

// The output buffer CSS_SignData is given: the size of a signed seal.
inline constexpr int32_t kSignedSealCapacity = 49896;

// stampMV: the base64 text of the signed seal of the ANSI form of `pucData` with the seal
// `pcStampID`, the seal-service address `pcStampVerify` given to the library first; after a
// failure the message "签章失败" + code (no separator) and "".
std::string stampMV(const std::string& pucData, const std::string& pcStampID, const std::string& pcStampVerify);

// The PIN to answer the seal library's PIN question with while a stamping runs (ANSI), or null
// when the control holds none: for hosts that answer the question themselves.
const platform::SecretText* held_seal_pin();

// While one of these lives, the seal library's PIN question is answered with `ansi_pin` (when
// not empty) without asking anyone. Not nested across threads: the control runs on one thread.
class ScopedSealPin {
 public:
  explicit ScopedSealPin(const platform::SecretText& ansi_pin);
  ~ScopedSealPin();
  ScopedSealPin(const ScopedSealPin&) = delete;
  ScopedSealPin& operator=(const ScopedSealPin&) = delete;

 private:
  const platform::SecretText* previous_;
};

}  // namespace vellum::stamping
