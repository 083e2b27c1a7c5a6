#include "control/common/list_index.h"

#include "platform/base/error.h"

namespace vellum::common {

std::string list_index_message(int64_t index) {
  return "List index out of bounds (" + std::to_string(index) + ")";
}

const std::string& list_at(const std::vector<std::string>& list, int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(list.size())) {
    throw platform::Error(platform::ErrorKind::Argument, list_index_message(index));
  }
  return list[static_cast<size_t>(index)];
}

}  // namespace vellum::common
