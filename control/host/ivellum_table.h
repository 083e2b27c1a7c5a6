#pragma once
// The IVellum dispatch interface as data: every function entry (each property accessor counts
// as one) with its DISPID, name, kind, parameters and result, plus the event interface
// IVellumEvents and the enumerations of the type library. The function table is a constant
// (kIVellumFunctions), so the dispatch bindings check each handler against its row when they
// are compiled (dispatch_bindings.h).
//
// Order rules:
//  - kIVellumFunctions lists the 113 entries in DISPID order; for a property the getter comes
//    before the setter and the Font setter before its by-reference setter.
//  - The vtable of the dual interface follows the type library's own order, which differs from
//    the DISPID order in three places: Caption, Color and Font (in that order) follow
//    BorderWidth; Enabled follows UseDockManager; Refresh follows GetPageCount and precedes
//    ResetContent. vtable_slot() gives each entry's slot; slots 0..6 are IUnknown and
//    IDispatch, so the first IVellum entry is slot 7.
// The dispatcher, the type-library description and the tests all read these tables.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "control/host/variant.h"

namespace vellum::host {

enum class InvokeKind : unsigned {
  Method = 1,
  PropertyGet = 2,
  PropertyPut = 4,
  PropertyPutRef = 8,
};
const char* invoke_kind_name(InvokeKind kind) noexcept;

// A declared type: its automation type and the name the type library gives it ("BSTR",
// "VARIANT_BOOL", "OLE_COLOR", "TxPrintScale", "void", ...).
struct TypeRef {
  VarType vt = VarType::Empty;
  const char* name = "void";
  constexpr bool is_void() const { return std::string_view(name) == "void"; }
};

struct ParamDecl {
  const char* name = "";
  TypeRef type;
  bool in_out = false;  // only the event OnKeyPress has one
};

// The parameters of an entry: at most kMaxParams, used like a read-only container.
class ParamList {
 public:
  static constexpr size_t kMaxParams = 8;
  constexpr ParamList() = default;
  constexpr ParamList(std::initializer_list<ParamDecl> params) {
    for (const ParamDecl& p : params) items_[count_++] = p;  // a longer list does not compile
  }
  constexpr size_t size() const { return count_; }
  constexpr bool empty() const { return count_ == 0; }
  constexpr const ParamDecl& operator[](size_t i) const { return items_[i]; }
  constexpr const ParamDecl* begin() const { return items_.data(); }
  constexpr const ParamDecl* end() const { return items_.data() + count_; }

 private:
  std::array<ParamDecl, kMaxParams> items_{};
  size_t count_ = 0;
};

struct FunctionEntry {
  int32_t dispid = 0;
  const char* name = "";
  InvokeKind kind = InvokeKind::Method;
  ParamList params;  // a property setter has one parameter, "Value"
  TypeRef result;    // "void" for setters and methods without result
};

struct EnumDecl {
  const char* name;
  std::vector<std::pair<const char*, int32_t>> members;
};

namespace ivellum_types {
inline constexpr TypeRef kVoid{VarType::Empty, "void"};
inline constexpr TypeRef kBstr{VarType::Bstr, "BSTR"};
inline constexpr TypeRef kBool{VarType::Bool, "VARIANT_BOOL"};
inline constexpr TypeRef kLong{VarType::I4, "long"};
inline constexpr TypeRef kInt{VarType::Int, "int"};
inline constexpr TypeRef kShort{VarType::I2, "short"};
inline constexpr TypeRef kFont{VarType::Dispatch, "IFontDisp"};
inline constexpr TypeRef kColor{VarType::UI4, "OLE_COLOR"};
inline constexpr TypeRef kBorderStyle{VarType::I4, "TxActiveFormBorderStyle"};
inline constexpr TypeRef kPrintScale{VarType::I4, "TxPrintScale"};
inline constexpr TypeRef kPopupMode{VarType::I4, "TxPopupMode"};

enum Access { Get, GetPut, GetPutPutRef };

inline constexpr size_t kFunctionCount = 113;

class TableBuilder {
 public:
  constexpr void property(int32_t dispid, const char* name, TypeRef type, Access access) {
    add({dispid, name, InvokeKind::PropertyGet, {}, type});
    if (access != Get) add({dispid, name, InvokeKind::PropertyPut, {{"Value", type}}, kVoid});
    if (access == GetPutPutRef) add({dispid, name, InvokeKind::PropertyPutRef, {{"Value", type}}, kVoid});
  }
  constexpr void method(int32_t dispid, const char* name, ParamList params, TypeRef result) {
    add({dispid, name, InvokeKind::Method, params, result});
  }
  constexpr void add(const FunctionEntry& entry) { entries[count++] = entry; }  // overflow does not compile

  std::array<FunctionEntry, kFunctionCount> entries{};
  size_t count = 0;
};

constexpr std::array<FunctionEntry, kFunctionCount> build_function_table() {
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
  if (t.count != kFunctionCount) throw "the IVellum table holds a different number of entries";
  return t.entries;
}

}  // namespace ivellum_types

// The 113 function entries of IVellum, in DISPID order.
inline constexpr std::array<FunctionEntry, ivellum_types::kFunctionCount> kIVellumFunctions =
    ivellum_types::build_function_table();

// The index in kIVellumFunctions of the entry of `name` (exact spelling) and `kind`;
// kIVellumFunctions.size() when IVellum has none.
constexpr size_t find_function_index(std::string_view name, InvokeKind kind) {
  for (size_t i = 0; i < kIVellumFunctions.size(); ++i) {
    if (kIVellumFunctions[i].kind == kind && std::string_view(kIVellumFunctions[i].name) == name) return i;
  }
  return kIVellumFunctions.size();
}

// Whether IVellum has an entry of `name` (exact spelling), of any kind.
constexpr bool has_member(std::string_view name) {
  for (const FunctionEntry& e : kIVellumFunctions) {
    if (std::string_view(e.name) == name) return true;
  }
  return false;
}

// The 113 function entries of IVellum, in DISPID order.
std::span<const FunctionEntry> function_table();
// The entries in vtable order.
std::vector<const FunctionEntry*> vtable_order();
// The vtable slot of an entry of function_table() (7 for the first IVellum entry).
int vtable_slot(const FunctionEntry& entry);
// The ten events of IVellumEvents (all without result).
std::span<const FunctionEntry> event_table();
// The four enumerations of the type library.
std::span<const EnumDecl> enumerations();
// The enumeration named `name`; nullptr when there is none.
const EnumDecl* find_enumeration(std::string_view name);

// Identity of the type library and its parts.
struct TypeLibraryIdentity {
  const char* library_name = "Orvex_Vellum";
  int major = 1;
  int minor = 0;
  uint32_t lcid = 0x409;
  const char* library_guid = "{6D1A4C2E-5B7F-4E10-9C3A-2F8B7D0E4A11}";
  const char* interface_name = "IVellum";
  const char* interface_guid = "{6D1A4C2E-5B7F-4E10-9C3A-2F8B7D0E4A12}";
  const char* interface_help = "Dispatch interface for Vellum Control";
  const char* events_name = "IVellumEvents";
  const char* events_guid = "{6D1A4C2E-5B7F-4E10-9C3A-2F8B7D0E4A13}";
  const char* events_help = "Events interface for Vellum Control";
  const char* coclass_name = "Vellum";
  const char* coclass_guid = "{6D1A4C2E-5B7F-4E10-9C3A-2F8B7D0E4A14}";
  const char* coclass_help = "Vellum Control";
  uint32_t misc_status = 0x12000;  // OLEMISC_SIMPLEFRAME | OLEMISC_ACTSLIKELABEL
  const char* threading_model = "Apartment";
};
inline constexpr TypeLibraryIdentity kTypeLibrary{};

}  // namespace vellum::host
