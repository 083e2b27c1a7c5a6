#pragma once
// The template addresses of the e-voucher simulator, for the control's template designer: a
// page where templates are read (GET .../design/model?vmId=V&pageNo=P, the text last saved or
// put for V and P, else 404) and the save address (POST .../design/save?vmId=V&pageNo=P with
// the form field "saveModle"), which keeps every request it received and makes the saved text
// the one the model page serves. GET .../design/saved answers what the save address received,
// as JSON ([{"path", "query", "vmId", "pageNo", "contentType", "saveModle"}], oldest first),
// for tests that run the simulator as a process. Thread-safe.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testkit/core/http_test_server.h"

namespace testkit::evoucher {

// One request the save address received.
struct SavedTemplate {
  std::string path;          // as the server saw it
  std::string query;         // raw, as sent
  std::string vm_id;         // decoded from the query
  std::string page_no;       // decoded from the query
  std::string content_type;  // the request's Content-Type header
  std::string body;          // the form as sent
  std::string text;          // the form field "saveModle", decoded (UTF-8 bytes as sent)
  bool has_field = false;    // false when the form held no "saveModle"
};

class TemplateStore {
 public:
  // Serves `text` at the model page for vmId and pageNo.
  void put(const std::string& vm_id, const std::string& page_no, std::string text);
  std::optional<std::string> find(const std::string& vm_id, const std::string& page_no) const;
  std::vector<SavedTemplate> saved() const;
  // Answers save and model requests whose path ends in "/design/save", "/design/model" or
  // "/design/saved"; nullopt for other paths. A save request without "saveModle" is kept and
  // answered 400.
  std::optional<Reply> handle(const RecordedRequest& request);

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> models_;
  std::vector<SavedTemplate> saved_;
};

}  // namespace testkit::evoucher
