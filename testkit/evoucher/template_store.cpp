/*
 * Holds designer template texts keyed by (vmId, pageNo), together with a log of every save
 * request, and serves them over HTTP for the simulator. handle routes by path suffix to the model
 * page (GET), the save address (POST) and a JSON listing of logged saves. put and the save address
 * write the same map the model page reads, so a saved text is served on the next fetch. One mutex
 * guards both the map and the save log. For any other path handle returns no reply and leaves the
 * answer to the caller.
 */
#include "testkit/evoucher/template_store.h"

#include <nlohmann/json.hpp>

namespace testkit::evoucher {
namespace {

// Example: "/KRYN/design/model" ends with "/design/model". The comparison is byte for byte.
bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

void TemplateStore::put(const std::string& vm_id, const std::string& page_no, std::string text) {
  std::lock_guard lock(mutex_);
  // Replaces any text already held for the pair.
  models_[{vm_id, page_no}] = std::move(text);
}

std::optional<std::string> TemplateStore::find(const std::string& vm_id, const std::string& page_no) const {
  std::lock_guard lock(mutex_);
  auto found = models_.find({vm_id, page_no});
  if (found == models_.end()) return std::nullopt;
  return found->second;
}

std::vector<SavedTemplate> TemplateStore::saved() const {
  std::lock_guard lock(mutex_);
  return saved_;
}

std::optional<Reply> TemplateStore::handle(const RecordedRequest& request) {
  // Both keys are read from the query for every route; a missing key counts as empty.
  const std::string vm_id = form_value(request.query, "vmId").value_or("");
  const std::string page_no = form_value(request.query, "pageNo").value_or("");
  if (ends_with(request.path, "/design/model")) {
    if (request.method != "GET") return Reply{405, "method not allowed"};
    std::optional<std::string> text = find(vm_id, page_no);
    if (!text) return Reply{404, "no template for vmId " + vm_id + " and pageNo " + page_no};
    return Reply{200, std::move(*text), "text/plain; charset=utf-8"};
  }
  if (ends_with(request.path, "/design/save")) {
    if (request.method != "POST") return Reply{405, "method not allowed"};
    // Every POST is logged, even one without the field, so callers can inspect malformed saves
    // through saved().
    SavedTemplate saved{request.path,
                        request.query,
                        vm_id,
                        page_no,
                        request.header("Content-Type").value_or(""),
                        request.body,
                        "",
                        false};
    if (std::optional<std::string> text = form_value(request.body, "saveModle")) {
      saved.text = *text;
      saved.has_field = true;
    }
    std::lock_guard lock(mutex_);
    saved_.push_back(saved);
    if (!saved.has_field) return Reply{400, "no saveModle field"};
    // Stored under the query's vmId and pageNo, so the next model-page fetch for that pair returns
    // the saved text.
    models_[{vm_id, page_no}] = saved.text;
    return Reply{200, "saved"};
  }
  if (ends_with(request.path, "/design/saved")) {
    nlohmann::json list = nlohmann::json::array();
    // saved() takes the lock itself, which is why this branch holds none.
    for (const SavedTemplate& s : saved())
      list.push_back({{"path", s.path},
                      {"query", s.query},
                      {"vmId", s.vm_id},
                      {"pageNo", s.page_no},
                      {"contentType", s.content_type},
                      {"saveModle", s.text}});
    // Text that is not UTF-8 is shown with replacement characters rather than failing the page.
    return Reply{200, list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                 "application/json; charset=utf-8"};
  }
  // A path with any other ending gets no reply here; the simulator then answers 404.
  return std::nullopt;
}

}  // namespace testkit::evoucher
