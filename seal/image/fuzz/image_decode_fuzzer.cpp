// Any bytes as a stamp picture: decoding fails cleanly or gives a picture within the limits,
// which then encodes as GIF.

#include <cstddef>
#include <cstdint>

#include "seal/image/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = seal::image::decode_image({data, size});
  if (image && image->width * image->height <= 512 * 512) seal::image::encode_standard_gif(*image);
  return 0;
}
