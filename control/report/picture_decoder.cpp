#include "control/report/picture_decoder.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

#include "platform/image/image.h"

namespace report_engine {

Picture decode_picture(std::string_view bytes) {
  static constexpr platform::ImageRules kPictureBoxRules{kMaxPictureSide, kMaxPicturePixels, false};
  static std::atomic<uint64_t> next_id{1};
  platform::Image image = platform::decode_image(platform::image_bytes(bytes), kPictureBoxRules);
  Picture picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.pixels = std::move(image.pixels);
  // Straight alpha to the premultiplied form Cairo paints from.
  for (uint32_t& p : picture.pixels) {
    const uint32_t a = p >> 24;
    if (a == 255 || a == 0) {
      if (a == 0) p = 0;
      continue;
    }
    const auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
    p = a << 24 | scale((p >> 16) & 0xFF) << 16 | scale((p >> 8) & 0xFF) << 8 | scale(p & 0xFF);
  }
  picture.id = next_id++;
  return picture;
}

std::shared_ptr<const Picture> decode_shared_picture(std::string_view bytes) {
  constexpr size_t kRemembered = 8;
  static std::mutex mutex;
  static std::deque<std::pair<std::string, std::shared_ptr<const Picture>>> recent;  // newest first
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = recent.begin(); it != recent.end(); ++it) {
      if (it->first == bytes) {
        auto found = *it;
        recent.erase(it);
        recent.push_front(found);
        return found.second;
      }
    }
  }
  auto picture = std::make_shared<const Picture>(decode_picture(bytes));
  std::lock_guard<std::mutex> lock(mutex);
  recent.emplace_front(std::string(bytes), picture);
  if (recent.size() > kRemembered) recent.pop_back();
  return picture;
}

}  // namespace report_engine
