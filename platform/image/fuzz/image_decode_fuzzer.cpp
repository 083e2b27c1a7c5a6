// Any bytes as a picture: the header reader and the decoder either fail with platform::Error or
// agree on a size within the rules, with one pixel per position.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/base/error.h"
#include "platform/image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const platform::ImageRules rules{2048, 1 << 20, true};
  platform::ImageInfo info;
  bool info_read = false;
  try {
    info = platform::read_image_info({data, size}, rules);
    info_read = true;
  } catch (const platform::Error&) {
  }
  try {
    const platform::Image image = platform::decode_image({data, size}, rules);
    if (image.width < 1 || image.height < 1 || image.width > rules.max_side || image.height > rules.max_side ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
      std::abort();
    if (!info_read || info.width != image.width || info.height != image.height) std::abort();
  } catch (const platform::Error&) {
  }
  return 0;
}
