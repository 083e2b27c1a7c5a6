/*
 * Builds the ui layer's specs for the PIN form and the certificate list. certificate_form turns
 * two comma-joined lists into numbered rows by way of split_list.
 */
#include "control/certificates/certificate_forms.h"

namespace vellum::certificates {

platform::PinFormSpec pin_form() {
  platform::PinFormSpec form;
  form.caption = "请输入密码";
  form.label = "密码：";
  form.ok_button = "确定";
  form.exit_button = "退出";
  form.password_char = '*';
  form.client_width = 309;
  form.client_height = 138;
  form.stay_on_top = true;
  return form;
}

std::vector<std::string> split_list(const std::string& list) {
  std::vector<std::string> pieces;
  std::string piece;
  // The appended comma makes the last piece go through the same flushing branch. For example,
  // "a,,b" gives {"a","b"}, and "" gives an empty vector.
  for (char c : list + ",") {
    if (c == ',') {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  return pieces;
}

platform::ListFormSpec certificate_form(const std::string& serials, const std::string& names) {
  platform::ListFormSpec form;
  form.caption = "选择证书";
  form.label = "请从下列证书列表中选择要使用的证书:";
  form.columns = {{"编号", 0}, {"证书SN", 200}, {"证书CN", 100}};
  form.ok_button = "确定";
  form.cancel_button = "取消";
  form.no_selection_message = "请选择一个的证书";
  form.client_width = 538;
  form.client_height = 296;
  const std::vector<std::string> serial_list = split_list(serials);
  const std::vector<std::string> name_list = split_list(names);
  // There is one row per serial. Extra names are dropped and missing ones left empty. For example,
  // serials "S1,S2" with names "N1" give the rows {"1","S1","N1"} and {"2","S2",""}.
  for (size_t i = 0; i < serial_list.size(); ++i) {
    form.rows.push_back({std::to_string(i + 1), serial_list[i], i < name_list.size() ? name_list[i] : std::string()});
  }
  return form;
}

}  // namespace vellum::certificates
