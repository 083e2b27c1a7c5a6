#include "control/host/ivellum_table.h"

#include <algorithm>

namespace vellum::host {

namespace {

constexpr TypeRef kVoid{VarType::Empty, "void"};
constexpr TypeRef kBstr{VarType::Bstr, "BSTR"};
constexpr TypeRef kBool{VarType::Bool, "VARIANT_BOOL"};
constexpr TypeRef kLong{VarType::I4, "long"};
constexpr TypeRef kInt{VarType::Int, "int"};
constexpr TypeRef kShort{VarType::I2, "short"};
constexpr TypeRef kFont{VarType::Dispatch, "IFontDisp"};
constexpr TypeRef kColor{VarType::UI4, "OLE_COLOR"};
constexpr TypeRef kBorderStyle{VarType::I4, "TxActiveFormBorderStyle"};
constexpr TypeRef kPrintScale{VarType::I4, "TxPrintScale"};
constexpr TypeRef kPopupMode{VarType::I4, "TxPopupMode"};

enum Access { Get, GetPut, GetPutPutRef };

class TableBuilder {
 public:
  void property(int32_t dispid, const char* name, TypeRef type, Access access) {
    entries.push_back({dispid, name, InvokeKind::PropertyGet, {}, type});
    if (access != Get) entries.push_back({dispid, name, InvokeKind::PropertyPut, {{"Value", type}}, kVoid});
    if (access == GetPutPutRef) {
      entries.push_back({dispid, name, InvokeKind::PropertyPutRef, {{"Value", type}}, kVoid});
    }
  }
  void method(int32_t dispid, const char* name, std::vector<ParamDecl> params, TypeRef result) {
    entries.push_back({dispid, name, InvokeKind::Method, std::move(params), result});
  }
  std::vector<FunctionEntry> entries;
};

std::vector<FunctionEntry> build_function_table() {
  TableBuilder t;
  t.property(-518, "Caption", kBstr, GetPut);
  t.property(-514, "Enabled", kBool, GetPut);
  t.property(-512, "Font", kFont, GetPutPutRef);
  t.property(-501, "Color", kColor, GetPut);
  t.property(201, "Visible", kBool, GetPut);
  t.property(202, "AutoScroll", kBool, GetPut);
  t.property(203, "AutoSize", kBool, GetPut);
  t.property(204, "AxBorderStyle", kBorderStyle, GetPut);
  t.property(205, "BorderWidth", kLong, GetPut);
  t.property(206, "KeyPreview", kBool, GetPut);
  t.property(207, "PixelsPerInch", kLong, GetPut);
  t.property(208, "PrintScale", kPrintScale, GetPut);
  t.property(209, "Scaled", kBool, GetPut);
  t.property(210, "Active", kBool, Get);
  t.property(211, "DropTarget", kBool, GetPut);
  t.property(212, "HelpFile", kBstr, GetPut);
  t.property(213, "PopupMode", kPopupMode, GetPut);
  t.property(214, "ScreenSnap", kBool, GetPut);
  t.property(215, "SnapBuffer", kLong, GetPut);
  t.property(216, "DockSite", kBool, GetPut);
  t.property(217, "DoubleBuffered", kBool, GetPut);
  t.property(218, "AlignDisabled", kBool, Get);
  t.property(219, "MouseInClient", kBool, Get);
  t.property(220, "VisibleDockClientCount", kLong, Get);
  t.property(221, "ParentDoubleBuffered", kBool, GetPut);
  t.property(222, "UseDockManager", kBool, GetPut);
  t.property(223, "ExplicitLeft", kLong, Get);
  t.property(224, "ExplicitTop", kLong, Get);
  t.property(225, "ExplicitWidth", kLong, Get);
  t.property(226, "ExplicitHeight", kLong, Get);
  t.property(227, "AlignWithMargins", kBool, GetPut);
  t.property(228, "ParentCustomHint", kBool, GetPut);

  t.method(229, "initializeVellumOcx",
           {{"certID", kBstr}, {"admDivCode", kBstr}, {"setYear", kLong}, {"voucherType", kBstr},
            {"reserver1", kBstr}, {"displayModel", kLong}, {"paramValue", kLong}, {"dafaultPage", kLong}},
           kInt);
  t.method(230, "setVellumEvoucherServiceUrl", {{"voucherUrl", kBstr}}, kInt);
  t.method(231, "Refresh", {{"voucherNo", kBstr}}, kInt);
  t.method(232, "SetCurrentVoucher", {{"voucherNo", kBstr}}, kInt);
  t.method(233, "pageUp", {}, kInt);
  t.method(234, "pageDown", {}, kInt);
  t.method(235, "printVoucher",
           {{"certID", kBstr}, {"admivCode", kBstr}, {"year", kLong}, {"vtCode", kBstr},
            {"defaultPage", kLong}, {"voucherNo", kBstr}},
           kInt);
  t.method(236, "connectSURESignServer", {{"cfpFile", kBstr}}, kInt);
  t.method(237, "interruptSURESignServer", {}, kInt);
  t.method(238, "PKCS7SignData",
           {{"detached", kLong}, {"certID", kBstr}, {"signAlg", kLong}, {"inData", kBstr}, {"inLen", kLong}},
           kBstr);
  t.method(239, "PKCS7VerifyData", {{"signData", kBstr}}, kInt);
  t.method(240, "getVoucherSignXml",
           {{"certID", kBstr}, {"admDivCode", kBstr}, {"stYear", kLong}, {"vtCode", kBstr},
            {"certInfo", kBstr}, {"voucherXml", kBstr}},
           kBstr);
  t.method(241, "showModle", {{"aUrl", kBstr}, {"aSaveURL", kBstr}}, kVoid);
  t.method(242, "LoadModelByURL",
           {{"strUrl", kBstr}, {"strStampPos", kBstr}, {"strSaveUrl", kBstr}, {"strVm_Id", kBstr},
            {"strPageNo", kBstr}},
           kVoid);
  t.method(243, "addField", {{"fieldName", kBstr}, {"field", kBstr}}, kVoid);
  t.method(244, "loadModel", {}, kVoid);
  t.method(245, "setEstampServiceUrl", {{"asspEstampUrl", kBstr}}, kInt);
  t.method(246, "saveGrfFile", {{"grfStr", kBstr}}, kVoid);
  t.method(247, "addVouchersfromVellum", {{"voucherNo", kBstr}}, kInt);
  t.method(248, "verifyStampMV", {{"pucData", kBstr}, {"pucSign", kBstr}}, kBstr);
  t.method(249, "stampMV",
           {{"pucData", kBstr}, {"pcStampID", kBstr}, {"pcStampVerify", kBstr}, {"pcCertVerify", kBstr}},
           kBstr);
  t.method(250, "connectSignServer", {}, kInt);
  t.method(251, "getVoucherStampXml",
           {{"certID", kBstr}, {"admDivCode", kBstr}, {"stYear", kLong}, {"vtCode", kBstr},
            {"stamp", kBstr}, {"voucherXml", kBstr}},
           kBstr);
  t.method(252, "getEStampServiceURL", {}, kBstr);
  t.method(253, "verifyPinMa", {}, kInt);
  t.method(254, "getCurCertSN", {}, kBstr);
  t.method(255, "getCurCertCN", {}, kBstr);
  t.method(256, "ClearPinCache", {}, kInt);
  t.method(257, "Initialize",
           {{"certID", kBstr}, {"rgCode", kBstr}, {"setYear", kLong}, {"voucherType", kBstr},
            {"payFlowNo", kBstr}, {"operateType", kLong}, {"displayMode", kLong}, {"defaultPage", kLong}},
           kInt);
  t.method(258, "addVoucher", {{"voucherNo", kBstr}, {"xmlBody", kBstr}}, kInt);
  t.method(259, "SetEvoucherServiceUrl", {{"url", kBstr}}, kInt);
  t.method(260, "GetPageCount", {}, kInt);
  t.method(261, "ResetContent", {}, kVoid);
  t.method(262, "PrintPreview",
           {{"certID", kBstr}, {"rgCode", kBstr}, {"setYear", kLong}, {"voucherType", kBstr},
            {"pageNo", kLong}, {"voucherNo", kBstr}},
           kInt);
  t.method(263, "PrintVoucherByIndex", {{"voucherIndex", kLong}, {"pageNo", kLong}}, kInt);
  t.method(264, "PrintAllVoucher",
           {{"certID", kBstr}, {"rgCode", kBstr}, {"setYear", kLong}, {"voucherType", kBstr},
            {"defaultPage", kLong}, {"voucherNo", kBstr}},
           kInt);
  t.method(265, "GetLastErr", {}, kBstr);
  t.method(266, "GetVoucherStamp",
           {{"certID", kBstr}, {"admDivCode", kBstr}, {"stYear", kLong}, {"vtCode", kBstr},
            {"stamp", kBstr}, {"voucherXml", kBstr}},
           kBstr);
  t.method(267, "GetVoucherSign",
           {{"certID", kBstr}, {"admDivCode", kBstr}, {"stYear", kLong}, {"vtCode", kBstr},
            {"certInfo", kBstr}, {"voucherXml", kBstr}},
           kBstr);
  t.method(268, "AddVoucherfromServer", {{"voucherNo", kBstr}}, kInt);
  t.method(269, "DlgSelectCertId", {}, kBstr);
  t.method(270, "printReportFEbank", {{"modelPage", kBstr}, {"voucherData", kBstr}}, kInt);
  t.method(271, "showReportFEbank", {{"modelPage", kBstr}, {"voucherData", kBstr}}, kInt);
  t.method(272, "exportExcel", {}, kInt);
  t.method(273, "exportPDF", {}, kInt);
  t.method(274, "pageNext", {}, kInt);
  t.method(275, "pagePre", {}, kInt);
  t.method(276, "showPDFFile", {{"fileName", kBstr}}, kInt);
  t.method(277, "showFile", {{"fileName", kBstr}}, kInt);
  t.method(278, "previewPdfFile", {{"fileName", kBstr}}, kInt);
  t.method(279, "PrintVoucherByIndexRange", {{"beginIndex", kLong}, {"endIndex", kLong}, {"pageNo", kLong}}, kInt);
  t.method(280, "showMould", {{"mouldStr", kBstr}}, kInt);
  t.method(281, "designMould", {}, kBstr);
  t.method(282, "showVoucherFEBank", {{"mouldStr", kBstr}, {"voucherData", kBstr}}, kInt);
  t.method(283, "printVoucherFEBank", {{"mouldStr", kBstr}, {"voucherData", kBstr}}, kInt);
  t.method(284, "printAllVoucherFEBank",
           {{"mouldStr", kBstr}, {"voucherData", kBstr}, {"ShowPrintDialog", kBstr}}, kInt);
  return t.entries;
}

std::vector<FunctionEntry> build_event_table() {
  std::vector<FunctionEntry> events;
  const char* names[] = {"OnActivate", "OnClick",   "OnCreate",     "OnDblClick",   "OnDestroy",
                         "OnDeactivate", "OnKeyPress", "OnMouseEnter", "OnMouseLeave", "OnPaint"};
  int32_t dispid = 201;
  for (const char* name : names) {
    FunctionEntry e{dispid++, name, InvokeKind::Method, {}, kVoid};
    if (std::string_view(name) == "OnKeyPress") e.params.push_back({"Key", kShort, true});
    events.push_back(std::move(e));
  }
  return events;
}

const std::vector<FunctionEntry>& functions() {
  static const std::vector<FunctionEntry> table = build_function_table();
  return table;
}

// Members whose vtable place differs from their DISPID place: each moves to just after the
// last entry of the anchor member, in this order.
struct Move {
  const char* member;
  const char* after;
};
constexpr Move kVtableMoves[] = {
    {"Caption", "BorderWidth"}, {"Color", "Caption"},        {"Font", "Color"},
    {"Enabled", "UseDockManager"}, {"Refresh", "GetPageCount"},
};

}  // namespace

const char* invoke_kind_name(InvokeKind kind) noexcept {
  switch (kind) {
    case InvokeKind::Method: return "method";
    case InvokeKind::PropertyGet: return "propget";
    case InvokeKind::PropertyPut: return "propput";
    case InvokeKind::PropertyPutRef: return "propputref";
  }
  return "?";
}

std::span<const FunctionEntry> function_table() { return functions(); }

std::vector<const FunctionEntry*> vtable_order() {
  std::vector<const FunctionEntry*> order;
  for (const FunctionEntry& e : functions()) order.push_back(&e);
  for (const Move& move : kVtableMoves) {
    auto is_member = [&](const FunctionEntry* e) { return std::string_view(e->name) == move.member; };
    std::vector<const FunctionEntry*> moved;
    std::copy_if(order.begin(), order.end(), std::back_inserter(moved), is_member);
    order.erase(std::remove_if(order.begin(), order.end(), is_member), order.end());
    auto anchor_end = std::find_if(order.rbegin(), order.rend(), [&](const FunctionEntry* e) {
                        return std::string_view(e->name) == move.after;
                      }).base();
    order.insert(anchor_end, moved.begin(), moved.end());
  }
  return order;
}

int vtable_slot(const FunctionEntry& entry) {
  static const std::vector<const FunctionEntry*> order = vtable_order();
  auto it = std::find(order.begin(), order.end(), &entry);
  return it == order.end() ? -1 : 7 + static_cast<int>(it - order.begin());
}

std::span<const FunctionEntry> event_table() {
  static const std::vector<FunctionEntry> table = build_event_table();
  return table;
}

std::span<const EnumDecl> enumerations() {
  static const std::vector<EnumDecl> table = {
      {"TxActiveFormBorderStyle", {{"afbNone", 0}, {"afbSingle", 1}, {"afbSunken", 2}, {"afbRaised", 3}}},
      {"TxPrintScale", {{"poNone", 0}, {"poProportional", 1}, {"poPrintToFit", 2}}},
      {"TxMouseButton", {{"mbLeft", 0}, {"mbRight", 1}, {"mbMiddle", 2}}},
      {"TxPopupMode", {{"pmNone", 0}, {"pmAuto", 1}, {"pmExplicit", 2}}},
  };
  return table;
}

}  // namespace vellum::host
