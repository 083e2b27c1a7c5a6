/*
 * Checks the static description of the IVellum interface without creating a control. It covers the
 * counts of function_table entries, their dispid and kind order, sample signatures, the vtable
 * order and slots, the event table and the enumerations. It also parses the XML from
 * type_library_description and checks that it mirrors those tables entry for entry.
 */
#include "control/host/ivellum_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "control/host/type_library.h"
#include "platform/xml/xml.h"

namespace vellum::host {
namespace {

// libxml2 keeps node names as xmlChar, so the name is cast to char for std::string.
std::string name_of(xmlNodePtr node) { return reinterpret_cast<const char*>(node->name); }
std::string attr(xmlNodePtr node, const char* name) { return platform::attribute(node, name).value_or("<none>"); }

// Properties and methods are counted as distinct names, while kinds are counted per entry: 32
// getters, 24 setters, 1 put-by-reference and 56 methods make 113 entries.
TEST(IVellumTableTest, HoldsThirtyTwoPropertiesAndFiftySixMethodsAsOneHundredThirteenEntries) {
  std::set<std::string> properties, methods;
  std::map<InvokeKind, int> per_kind;
  for (const FunctionEntry& e : function_table()) {
    (e.kind == InvokeKind::Method ? methods : properties).insert(e.name);
    ++per_kind[e.kind];
  }
  EXPECT_EQ(function_table().size(), 113u);
  EXPECT_EQ(properties.size(), 32u);
  EXPECT_EQ(methods.size(), 56u);
  EXPECT_EQ(per_kind[InvokeKind::PropertyGet], 32);
  EXPECT_EQ(per_kind[InvokeKind::PropertyPut], 24);  // 8 properties are read-only
  EXPECT_EQ(per_kind[InvokeKind::PropertyPutRef], 1);  // Font only
}

// When two neighbouring entries share a dispid, they must share a name and the later one must have
// a greater kind value. Otherwise each dispid must be greater than the one before it.
TEST(IVellumTableTest, EntriesAreInDispidOrderWithGetterBeforeSetters) {
  auto table = function_table();
  for (size_t i = 1; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    if (table[i].dispid == table[i - 1].dispid) {
      EXPECT_STREQ(table[i].name, table[i - 1].name);
      EXPECT_GT(static_cast<unsigned>(table[i].kind), static_cast<unsigned>(table[i - 1].kind));
    } else {
      EXPECT_GT(table[i].dispid, table[i - 1].dispid);
    }
  }
  // Methods run without gaps from 229 to 284.
  std::set<int32_t> method_ids;
  for (const FunctionEntry& e : table) {
    if (e.kind == InvokeKind::Method) method_ids.insert(e.dispid);
  }
  // The set is sorted, so begin and rbegin give the lowest and highest method dispids. 56 methods
  // spread from 229 to 284 fill all 56 numbers, which leaves no gaps.
  EXPECT_EQ(*method_ids.begin(), 229);
  EXPECT_EQ(*method_ids.rbegin(), 284);
}

TEST(IVellumTableTest, SignaturesOfSampleMembersMatchTheInterface) {
  struct Case {
    int32_t dispid;
    const char* name;
    // Parameters are compared as "name:type" strings, so a renamed or retyped parameter shows as a
    // readable difference.
    std::vector<std::string> params;  // "name:type"
    const char* result;
  };
  const Case cases[] = {
      {229, "initializeVellumOcx",
       {"certID:BSTR", "admDivCode:BSTR", "setYear:long", "voucherType:BSTR", "reserver1:BSTR", "displayModel:long",
        "paramValue:long", "dafaultPage:long"},
       "int"},
      {238, "PKCS7SignData", {"detached:long", "certID:BSTR", "signAlg:long", "inData:BSTR", "inLen:long"}, "BSTR"},
      {241, "showModle", {"aUrl:BSTR", "aSaveURL:BSTR"}, "void"},
      {259, "SetEvoucherServiceUrl", {"url:BSTR"}, "int"},
      {261, "ResetContent", {}, "void"},
      {265, "GetLastErr", {}, "BSTR"},
      {279, "PrintVoucherByIndexRange", {"beginIndex:long", "endIndex:long", "pageNo:long"}, "int"},
      {284, "printAllVoucherFEBank", {"mouldStr:BSTR", "voucherData:BSTR", "ShowPrintDialog:BSTR"}, "int"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FunctionEntry* found = nullptr;
    for (const FunctionEntry& e : function_table()) {
      // The loop has no break, so the last entry with the dispid wins; a method dispid has only
      // one entry.
      if (e.dispid == c.dispid) found = &e;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name, c.name);
    std::vector<std::string> params;
    for (const ParamDecl& p : found->params) params.push_back(std::string(p.name) + ":" + p.type.name);
    EXPECT_EQ(params, c.params);
    EXPECT_STREQ(found->result.name, c.result);
  }
}

// The vtable order differs from dispid order and is checked at a few places, where a run of
// neighbouring entries must match.
TEST(IVellumTableTest, VtableFollowsTheTypeLibraryOrder) {
  std::vector<std::string> order;
  for (const FunctionEntry* e : vtable_order()) {
    order.push_back(std::string(e->name) + "/" + invoke_kind_name(e->kind));
  }
  ASSERT_EQ(order.size(), 113u);
  // slice takes up to count entries starting at the named one, cut short at the end of the list.
  auto slice = [&](const std::string& first, size_t count) {
    auto it = std::find(order.begin(), order.end(), first);
    EXPECT_NE(it, order.end()) << first;
    return std::vector<std::string>(it, std::min(order.end(), it + static_cast<long>(count)));
  };
  EXPECT_EQ(order.front(), "Visible/propget");
  EXPECT_EQ(slice("BorderWidth/propput", 9),
            (std::vector<std::string>{"BorderWidth/propput", "Caption/propget", "Caption/propput", "Color/propget",
                                      "Color/propput", "Font/propget", "Font/propput", "Font/propputref",
                                      "KeyPreview/propget"}));
  EXPECT_EQ(slice("UseDockManager/propput", 4),
            (std::vector<std::string>{"UseDockManager/propput", "Enabled/propget", "Enabled/propput",
                                      "ExplicitLeft/propget"}));
  EXPECT_EQ(slice("SetEvoucherServiceUrl/method", 4),
            (std::vector<std::string>{"SetEvoucherServiceUrl/method", "GetPageCount/method", "Refresh/method",
                                      "ResetContent/method"}));
  EXPECT_EQ(slice("setVellumEvoucherServiceUrl/method", 2),
            (std::vector<std::string>{"setVellumEvoucherServiceUrl/method", "SetCurrentVoucher/method"}));
  EXPECT_EQ(order.back(), "printAllVoucherFEBank/method");

  // Slots start after IUnknown and IDispatch and follow the order one by one.
  auto vt = vtable_order();
  // The slot is 7 plus the position in the order, after the three IUnknown methods and the four
  // IDispatch methods.
  for (size_t i = 0; i < vt.size(); ++i) EXPECT_EQ(vtable_slot(*vt[i]), 7 + static_cast<int>(i));
}

TEST(IVellumTableTest, EventsAndEnumerationsAreDeclared) {
  auto events = event_table();
  ASSERT_EQ(events.size(), 10u);
  // The ten events run from dispid 201 to 210.
  EXPECT_EQ(events.front().dispid, 201);
  EXPECT_STREQ(events[6].name, "OnKeyPress");
  ASSERT_EQ(events[6].params.size(), 1u);
  EXPECT_STREQ(events[6].params[0].type.name, "short");
  EXPECT_TRUE(events[6].params[0].in_out);
  EXPECT_STREQ(events.back().name, "OnPaint");
  EXPECT_EQ(events.back().dispid, 210);

  std::map<std::string, size_t> sizes;
  for (const EnumDecl& e : enumerations()) sizes[e.name] = e.members.size();
  // The whole map is compared, so an extra or missing enumeration also fails.
  EXPECT_EQ(sizes, (std::map<std::string, size_t>{
                       {"TxActiveFormBorderStyle", 4}, {"TxPrintScale", 3}, {"TxMouseButton", 3}, {"TxPopupMode", 3}}));
}

// The interface element's children are matched to function_table by position, so the XML must list
// the functions in table order with the same dispid, kind, slot, result and parameters.
TEST(TypeLibraryTest, DescriptionListsEveryEntryOfTheTables) {
  platform::XmlDocument doc = platform::XmlDocument::parse_text(type_library_description());
  xmlNodePtr root = doc.root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(attr(root, "name"), "Orvex_Vellum");
  EXPECT_EQ(attr(root, "version"), "1.0");
  EXPECT_EQ(attr(root, "lcid"), "0x409");

  xmlNodePtr iface = platform::first_child(root, "interface");
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(attr(iface, "help"), "Dispatch interface for Vellum Control");
  std::vector<xmlNodePtr> functions = platform::element_children(iface);
  ASSERT_EQ(functions.size(), function_table().size());
  for (size_t i = 0; i < functions.size(); ++i) {
    const FunctionEntry& e = function_table()[i];
    SCOPED_TRACE(e.name);
    xmlNodePtr f = functions[i];
    EXPECT_EQ(attr(f, "dispid"), std::to_string(e.dispid));
    EXPECT_EQ(attr(f, "name"), e.name);
    EXPECT_EQ(attr(f, "kind"), invoke_kind_name(e.kind));
    EXPECT_EQ(attr(f, "vtable-slot"), std::to_string(vtable_slot(e)));
    EXPECT_EQ(attr(f, "result"), e.result.name);
    std::vector<xmlNodePtr> params = platform::element_children(f);
    ASSERT_EQ(params.size(), e.params.size());
    for (size_t p = 0; p < params.size(); ++p) {
      EXPECT_EQ(attr(params[p], "name"), e.params[p].name);
      EXPECT_EQ(attr(params[p], "type"), e.params[p].type.name);
    }
  }

  xmlNodePtr events = platform::first_child(root, "dispinterface");
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(attr(events, "name"), "IVellumEvents");
  EXPECT_EQ(platform::element_children(events).size(), event_table().size());

  size_t enum_count = 0;
  // Counts the root's children named enum; each comparison adds 0 or 1.
  for (xmlNodePtr child : platform::element_children(root)) enum_count += name_of(child) == "enum";
  EXPECT_EQ(enum_count, enumerations().size());

  xmlNodePtr coclass = platform::first_child(root, "coclass");
  ASSERT_NE(coclass, nullptr);
  EXPECT_EQ(attr(coclass, "name"), "Vellum");
  // The coclass attributes are compared as the exact text written in the description.
  EXPECT_EQ(attr(coclass, "misc-status"), "0x12000");
  EXPECT_EQ(attr(coclass, "threading-model"), "Apartment");
}

}  // namespace
}  // namespace vellum::host
