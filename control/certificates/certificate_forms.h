#pragma once
// The control's two certificate forms as the ui layer draws them: the PIN form (TForm2) and the
// certificate list (TForm4, filled by certShow).

#include <string>
#include <vector>

#include "platform/ui/form_dialogs.h"

namespace vellum::certificates {

// TForm2: caption "请输入密码", label "密码：", buttons "确定" / "退出", password character "*",
// client area 309 x 138, centred, stays on top.
platform::PinFormSpec pin_form();

// TForm4 with certShow's rows: the serial list and the name list (ANSI lists joined by ",",
// given here as UTF-8) split at commas with empty pieces dropped; one row per serial numbered
// from 1, its serial and the name at the same position (empty when there is none). Caption
// "选择证书", columns "编号", "证书SN" (200), "证书CN" (100), buttons "确定" / "取消", client
// area 538 x 296; "确定" without a selection shows "请选择一个的证书".
platform::ListFormSpec certificate_form(const std::string& serials, const std::string& names);

// `list` split at commas, empty pieces dropped.
std::vector<std::string> split_list(const std::string& list);

}  // namespace vellum::certificates
