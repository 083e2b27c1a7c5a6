#pragma once
// The save request of the URL flow: the edited template posted to the page's save address as
// an application/x-www-form-urlencoded form with the one field "saveModle".

#include <string>
#include <string_view>

namespace vellum::design {

// aSaveURL + "?vmId=" + vmId + "&pageNo=" + pageNo, the values inserted as they are.
std::string template_save_address(const std::string& aSaveURL, const std::string& vmId,
                                  const std::string& pageNo);

// "saveModle=" and the text form-encoded: its UTF-8 bytes, letters, digits and "*-._" as they
// are, space as '+', every other byte as %XX.
std::string template_save_form(std::string_view template_text);

// POSTs the form to the address with a client made for this request. A transport failure
// throws platform::HttpError; a reply of 400 or more throws platform::Error(System) with the
// status, so a template the server did not take is not reported as saved. The reply's body is
// not read.
void post_template(const std::string& address, std::string_view template_text);

}  // namespace vellum::design
