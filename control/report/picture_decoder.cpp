#include "control/report/picture_decoder.h"

#include <atomic>

#include "platform/image/image.h"

namespace report_engine {

Picture decode_picture(std::string_view bytes) {
  static constexpr platform::ImageRules kPictureBoxRules{kMaxPictureSide, kMaxPicturePixels, false, true};
  static std::atomic<uint64_t> next_id{1};
  platform::Image image = platform::decode_image(platform::image_bytes(bytes), kPictureBoxRules);
  Picture picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.pixels = std::move(image.pixels);
  picture.id = next_id++;
  return picture;
}

}  // namespace report_engine
