/*
 * Shows modal OK message boxes through the current ui and formats codes as hexadecimal.
 */
#include "control/common/messages.h"

#include <cstdio>

#include "platform/ui/ui.h"

namespace vellum::common {

void show_message(std::string_view text) {
  platform::current_ui().message_box(text, kMessageCaption, platform::MB_OK);
}

std::string hex_code(int32_t code) {
  // Eight digits plus the terminator; -1 prints FFFFFFFF.
  char buffer[9];
  std::snprintf(buffer, sizeof buffer, "%08X", static_cast<uint32_t>(code));
  return buffer;
}

}  // namespace vellum::common
