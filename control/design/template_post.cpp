#include "control/design/template_post.h"

#include "platform/base/error.h"
#include "platform/http/http_client.h"
#include "platform/http/url_encoding.h"

namespace vellum::design {

std::string template_save_address(const std::string& aSaveURL, const std::string& vmId,
                                  const std::string& pageNo) {
  return aSaveURL + "?vmId=" + vmId + "&pageNo=" + pageNo;
}

std::string template_save_form(std::string_view template_text) {
  return "saveModle=" + platform::form_encode(template_text);
}

void post_template(const std::string& address, std::string_view template_text) {
  platform::HttpClient client;
  platform::HttpResponse reply =
      client.post(address, template_save_form(template_text),
                  {"Content-Type: application/x-www-form-urlencoded; charset=UTF-8"});
  if (reply.status >= 400)
    throw platform::Error(platform::ErrorKind::System, "the template was not saved at \"" + address +
                                                           "\": HTTP status " + std::to_string(reply.status));
}

}  // namespace vellum::design
