/*
 * Decodes picture bytes into Picture values, each with a process-wide unique id. Recent decodes
 * are shared, so the same bytes loaded again reuse one Picture. The cache is a small
 * most-recently-used list guarded by a mutex.
 */
#include "control/report/picture_decoder.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

#include "platform/image/image.h"

namespace report_engine {

Picture decode_picture(std::string_view bytes) {
  static constexpr platform::ImageRules kPictureBoxRules{kMaxPictureSide, kMaxPicturePixels, false, true};
  // Ids start at 1 and come from an atomic counter, so pictures decoded on different threads never
  // share one; page_painter uses it to embed each picture once per PDF.
  static std::atomic<uint64_t> next_id{1};
  platform::Image image = platform::decode_image(platform::image_bytes(bytes), kPictureBoxRules);
  Picture picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.pixels = std::move(image.pixels);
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
      // Matched by full content, not by address.
      if (it->first == bytes) {
        auto found = *it;
        recent.erase(it);
        // A hit moves to the front, so the eight most recently used byte strings stay remembered.
        recent.push_front(found);
        return found.second;
      }
    }
  }
  // Decoding runs without the lock, so other callers are not held up by a large image.
  auto picture = std::make_shared<const Picture>(decode_picture(bytes));
  std::lock_guard<std::mutex> lock(mutex);
  recent.emplace_front(std::string(bytes), picture);
  if (recent.size() > kRemembered) recent.pop_back();
  return picture;
}

}  // namespace report_engine
