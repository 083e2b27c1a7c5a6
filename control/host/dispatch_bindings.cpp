/*
 * Gathers one handler per (DISPID, kind) from the compile-time-checked bindings and serves them to
 * the dispatcher. all_bindings lists every binding. handler_map turns that list into a map keyed
 * by each row's DISPID and kind, and refuses a row that is bound twice. find_handler builds the
 * map on its first call and answers every lookup from it. Enumeration-typed property values pass
 * through check_enumeration_value before they are stored.
 */
#include "control/host/dispatch_bindings.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "platform/base/error.h"

namespace vellum::host {

namespace binding {

// The declared type name decides the check. "long" names no enumeration, so BorderWidth accepts
// any value. "TxPrintScale" allows only 0, 1 or 2, so putting 5 on PrintScale throws "5 is not a
// value of TxPrintScale".
void check_enumeration_value(std::string_view type_name, int32_t value) {
  const EnumDecl* enumeration = find_enumeration(type_name);
  if (!enumeration) return;
  const auto& members = enumeration->members;
  if (std::none_of(members.begin(), members.end(), [value](const auto& m) { return m.second == value; })) {
    throw platform::Error(platform::ErrorKind::Argument,
                          std::to_string(value) + " is not a value of " + std::string(type_name));
  }
}

}  // namespace binding

namespace {

// Hands out the form's own font object rather than a copy, so attribute changes made through it
// reach the form.
std::shared_ptr<OleFont> get_font(TVellum& o) { return o.properties.Font; }

// Refusing null in both setters keeps properties.Font non-null, which put_font relies on when it
// dereferences it.
const std::shared_ptr<OleFont>& given_font(const std::shared_ptr<OleFont>& font) {
  if (!font) throw platform::Error(platform::ErrorKind::Argument, "Font: no font object given");
  return font;
}

// Putting a font copies its attributes into the form's font; putting by reference makes the
// form use the given font object.
void put_font(TVellum& o, std::shared_ptr<OleFont> font) { *o.properties.Font = *given_font(font); }
// After this put, the caller and the form share one object. put_font instead keeps the form's
// object and overwrites its attributes, so anyone holding that object sees the new values.
void putref_font(TVellum& o, std::shared_ptr<OleFont> font) { o.properties.Font = given_font(font); }

// The order here does not affect dispatch, since the map is keyed by (DISPID, kind). A property
// with a setter contributes two bindings, and a read-only property contributes only its getter.
std::vector<Binding> all_bindings() {
  std::vector<Binding> b;
  auto add = [&b](std::vector<Binding> more) { std::move(more.begin(), more.end(), std::back_inserter(b)); };

  add(bind_property<"Caption">(&FormProperties::Caption));
  add(bind_property<"Enabled">(&FormProperties::Enabled));
  // Font is bound row by row because bind_property would copy a field, while the two setters
  // differ in whether the form keeps its object or takes the given one.
  b.push_back(bind<"Font", InvokeKind::PropertyGet>(&get_font));
  b.push_back(bind<"Font", InvokeKind::PropertyPut>(&put_font));
  b.push_back(bind<"Font", InvokeKind::PropertyPutRef>(&putref_font));
  add(bind_property<"Color">(&FormProperties::Color));
  add(bind_property<"Visible">(&FormProperties::Visible));
  add(bind_property<"AutoScroll">(&FormProperties::AutoScroll));
  add(bind_property<"AutoSize">(&FormProperties::AutoSize));
  add(bind_property<"AxBorderStyle">(&FormProperties::AxBorderStyle));
  add(bind_property<"BorderWidth">(&FormProperties::BorderWidth));
  add(bind_property<"KeyPreview">(&FormProperties::KeyPreview));
  add(bind_property<"PixelsPerInch">(&FormProperties::PixelsPerInch));
  add(bind_property<"PrintScale">(&FormProperties::PrintScale));
  add(bind_property<"Scaled">(&FormProperties::Scaled));
  add(bind_property<"Active">(&FormProperties::Active));
  add(bind_property<"DropTarget">(&FormProperties::DropTarget));
  add(bind_property<"HelpFile">(&FormProperties::HelpFile));
  add(bind_property<"PopupMode">(&FormProperties::PopupMode));
  add(bind_property<"ScreenSnap">(&FormProperties::ScreenSnap));
  add(bind_property<"SnapBuffer">(&FormProperties::SnapBuffer));
  add(bind_property<"DockSite">(&FormProperties::DockSite));
  add(bind_property<"DoubleBuffered">(&FormProperties::DoubleBuffered));
  add(bind_property<"AlignDisabled">(&FormProperties::AlignDisabled));
  add(bind_property<"MouseInClient">(&FormProperties::MouseInClient));
  add(bind_property<"VisibleDockClientCount">(&FormProperties::VisibleDockClientCount));
  add(bind_property<"ParentDoubleBuffered">(&FormProperties::ParentDoubleBuffered));
  add(bind_property<"UseDockManager">(&FormProperties::UseDockManager));
  add(bind_property<"ExplicitLeft">(&FormProperties::ExplicitLeft));
  add(bind_property<"ExplicitTop">(&FormProperties::ExplicitTop));
  add(bind_property<"ExplicitWidth">(&FormProperties::ExplicitWidth));
  add(bind_property<"ExplicitHeight">(&FormProperties::ExplicitHeight));
  add(bind_property<"AlignWithMargins">(&FormProperties::AlignWithMargins));
  add(bind_property<"ParentCustomHint">(&FormProperties::ParentCustomHint));

  // The macro derives both the row and the handler from one spelling, and bind rejects at compile
  // time any mismatch in arguments or result.
  b.push_back(VELLUM_BIND_MEMBER(initializeVellumOcx));
  b.push_back(VELLUM_BIND_MEMBER(setVellumEvoucherServiceUrl));
  b.push_back(VELLUM_BIND_MEMBER(Refresh));
  b.push_back(VELLUM_BIND_MEMBER(SetCurrentVoucher));
  b.push_back(VELLUM_BIND_MEMBER(pageUp));
  b.push_back(VELLUM_BIND_MEMBER(pageDown));
  b.push_back(VELLUM_BIND_MEMBER(connectSURESignServer));
  b.push_back(VELLUM_BIND_MEMBER(interruptSURESignServer));
  b.push_back(VELLUM_BIND_MEMBER(PKCS7SignData));
  b.push_back(VELLUM_BIND_MEMBER(PKCS7VerifyData));
  b.push_back(VELLUM_BIND_MEMBER(getVoucherSignXml));
  b.push_back(VELLUM_BIND_MEMBER(setEstampServiceUrl));
  b.push_back(VELLUM_BIND_MEMBER(addVouchersfromVellum));
  b.push_back(VELLUM_BIND_MEMBER(verifyStampMV));
  b.push_back(VELLUM_BIND_MEMBER(connectSignServer));
  b.push_back(VELLUM_BIND_MEMBER(getEStampServiceURL));
  b.push_back(VELLUM_BIND_MEMBER(Initialize));
  b.push_back(VELLUM_BIND_MEMBER(addVoucher));
  b.push_back(VELLUM_BIND_MEMBER(SetEvoucherServiceUrl));
  b.push_back(VELLUM_BIND_MEMBER(GetPageCount));
  b.push_back(VELLUM_BIND_MEMBER(ResetContent));
  b.push_back(VELLUM_BIND_MEMBER(GetLastErr));
  b.push_back(VELLUM_BIND_MEMBER(GetVoucherSign));
  b.push_back(VELLUM_BIND_MEMBER(AddVoucherfromServer));
  b.push_back(VELLUM_BIND_MEMBER(stampMV));
  b.push_back(VELLUM_BIND_MEMBER(getVoucherStampXml));
  b.push_back(VELLUM_BIND_MEMBER(verifyPinMa));
  b.push_back(VELLUM_BIND_MEMBER(getCurCertSN));
  b.push_back(VELLUM_BIND_MEMBER(getCurCertCN));
  b.push_back(VELLUM_BIND_MEMBER(ClearPinCache));
  b.push_back(VELLUM_BIND_MEMBER(GetVoucherStamp));
  b.push_back(VELLUM_BIND_MEMBER(DlgSelectCertId));
  b.push_back(VELLUM_BIND_MEMBER(printVoucher));
  b.push_back(VELLUM_BIND_MEMBER(PrintAllVoucher));
  b.push_back(VELLUM_BIND_MEMBER(PrintPreview));
  b.push_back(VELLUM_BIND_MEMBER(PrintVoucherByIndex));
  b.push_back(VELLUM_BIND_MEMBER(PrintVoucherByIndexRange));
  b.push_back(VELLUM_BIND_MEMBER(showReportFEbank));
  b.push_back(VELLUM_BIND_MEMBER(printReportFEbank));
  b.push_back(VELLUM_BIND_MEMBER(showVoucherFEBank));
  b.push_back(VELLUM_BIND_MEMBER(printVoucherFEBank));
  b.push_back(VELLUM_BIND_MEMBER(printAllVoucherFEBank));
  b.push_back(VELLUM_BIND_MEMBER(exportExcel));
  b.push_back(VELLUM_BIND_MEMBER(exportPDF));
  b.push_back(VELLUM_BIND_MEMBER(pageNext));
  b.push_back(VELLUM_BIND_MEMBER(pagePre));
  b.push_back(VELLUM_BIND_MEMBER(showPDFFile));
  b.push_back(VELLUM_BIND_MEMBER(showFile));
  b.push_back(VELLUM_BIND_MEMBER(previewPdfFile));
  b.push_back(VELLUM_BIND_MEMBER(showModle));
  b.push_back(VELLUM_BIND_MEMBER(LoadModelByURL));
  b.push_back(VELLUM_BIND_MEMBER(addField));
  b.push_back(VELLUM_BIND_MEMBER(loadModel));
  b.push_back(VELLUM_BIND_MEMBER(showMould));
  b.push_back(VELLUM_BIND_MEMBER(designMould));
  b.push_back(VELLUM_BIND_MEMBER(saveGrfFile));
  return b;
}

using Key = std::pair<int32_t, InvokeKind>;

std::map<Key, MemberHandler> handler_map() {
  std::map<Key, MemberHandler> handlers;
  for (Binding& binding : all_bindings()) {
    const Key key{binding.row->dispid, binding.row->kind};
    // emplace keeps the first handler and returns false for a repeated key, so a duplicate binding
    // throws and names the member.
    if (!handlers.emplace(key, std::move(binding.handler)).second) {
      throw platform::Error(platform::ErrorKind::Argument,
                            std::string("IVellum member ") + binding.row->name + " is bound twice");
    }
  }
  return handlers;
}

}  // namespace

const MemberHandler* find_handler(int32_t dispid, InvokeKind kind) {
  // If handler_map throws, this static counts as not yet initialised, so the next call tries to
  // build it again and fails the same way. Inside Invoke, that throw becomes a failed result.
  static const std::map<Key, MemberHandler> handlers = handler_map();
  auto it = handlers.find({dispid, kind});
  // nullptr means the row has no binding, and Invoke answers it with the not-available-yet
  // failure.
  return it == handlers.end() ? nullptr : &it->second;
}

}  // namespace vellum::host
