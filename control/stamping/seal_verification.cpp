#include "control/stamping/seal_verification.h"

#include <memory>
#include <string>

#include "control/common/messages.h"
#include "control/service/ocx_web_service_handler.h"
#include "platform/codepage/codepage.h"
#include "platform/text/base64_text.h"
#include "platform/text/byte_text.h"
#include "seal/include/pelorfin.h"

namespace vellum::stamping {

namespace {

// The picture buffer handed to the seal library (20 MiB).
constexpr int32_t kSealPictureCapacity = 20971520;

}  // namespace

std::string SealVerification::connectStampServer() { return ctx_.service().getEStampProvider(); }

std::string SealVerification::verifyStampMV(const std::string& pucData, const std::string& pucSign) {
  CSS_InitVerifyAddress(platform::utf8_to_gbk(EstampUrls).c_str());
  const std::string signed_seal = platform::decode_base64_text(pucSign);
  const std::string data = platform::utf8_to_gbk(pucData);
  // Not zero-filled: only the returned length is read.
  std::unique_ptr<unsigned char[]> picture(new unsigned char[kSealPictureCapacity]);
  int32_t length = kSealPictureCapacity;
  const int32_t result =
      CSS_VerifyDataEx(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int32_t>(data.size()),
                       reinterpret_cast<const unsigned char*>(signed_seal.data()),
                       static_cast<int32_t>(signed_seal.size()), picture.get(), &length);
  // A length the library did not set (still the capacity after a failure) or outside the
  // buffer names no picture.
  const bool has_picture =
      length > 0 && length <= kSealPictureCapacity && !(result != 0 && length == kSealPictureCapacity);
  std::string image;
  if (has_picture) {
    image = platform::encode_base64_text(
        std::string_view(reinterpret_cast<const char*>(picture.get()), static_cast<size_t>(length)));
  }
  if (result != 0) common::show_message("验章失败:" + std::to_string(result));
  return image;
}

int32_t SealVerification::setEstampServiceUrl(const std::string& asspEstampUrl) {
  EstampUrls = asspEstampUrl;
  return EstampUrls.empty() ? 1 : 0;
}

std::string SealVerification::getEStampServiceURL() {
  return platform::stream_to_string(ctx_.service().getEStampServerUrl());
}

}  // namespace vellum::stamping
