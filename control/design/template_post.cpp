/*
 * Builds the save request for an edited template. template_save_address makes the target address
 * and template_save_form makes the form body. post_template encodes the text itself, so a caller
 * builds the address first and passes it in together with the raw template text.
 */
#include "control/design/template_post.h"

#include "platform/base/error.h"
#include "platform/http/http_client.h"

namespace vellum::design {

std::string template_save_address(const std::string& aSaveURL, const std::string& vmId,
                                  const std::string& pageNo) {
  return aSaveURL + "?vmId=" + vmId + "&pageNo=" + pageNo;
}

std::string template_save_form(std::string_view template_text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string form = "saveModle=";
  for (char c : template_text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
        byte == '*' || byte == '-' || byte == '.' || byte == '_') {
      form += c;
    } else if (byte == ' ') {
      form += '+';
    } else {
      form += '%';
      // The high nibble comes first, then the low nibble, both as uppercase digits: the byte 0xE4
      // becomes %E4 and '/' (0x2F) becomes %2F.
      form += kHex[byte >> 4];
      form += kHex[byte & 0xF];
    }
  }
  return form;
}

void post_template(const std::string& address, std::string_view template_text) {
  platform::HttpClient client;
  platform::HttpResponse reply =
      client.post(address, template_save_form(template_text),
                  {"Content-Type: application/x-www-form-urlencoded; charset=UTF-8"});
  // Any status below 400 returns normally.
  if (reply.status >= 400)
    throw platform::Error(platform::ErrorKind::System, "the template was not saved at \"" + address +
                                                           "\": HTTP status " + std::to_string(reply.status));
}

}  // namespace vellum::design
