/*
 * Tests check_call, which validates a script's call against the host's function table before
 * anything runs. It checks the member name without regard to case, the invoke kind, the argument
 * count, and each argument's JSON type and range. It returns either a CheckedCall, holding the
 * table entry and the converted arguments, or a CallError with an HRESULT and a description. Also
 * tested: merging font fields, converting result variants back to JSON, and member_list, which
 * describes the table by name and kind.
 */
#include "bridge/host/member_calls.h"

#include <set>

#include <gtest/gtest.h>

namespace bridge {
namespace {

namespace hr = vellum::host;

// Long parameters take only integers from -2147483648 to 2147483647, so 2147483648 and -2147483649
// overflow. Color takes 0 to 4294967295. A fractional or text number is a type mismatch, as is 1
// for a bool, a non-array args value, and an unknown or mistyped font field.
TEST(MemberCalls, CallsAreCheckedAgainstTheTableBeforeAnythingRuns) {
  struct Case {
    const char* member;
    const char* kind;
    json args;
    hr::HRESULT expected;  // S_OK: accepted
  } cases[] = {
      {"SetCurrentVoucher", "method", {"A001"}, hr::S_OK},
      {"setcurrentvoucher", "method", {"A001"}, hr::S_OK},  // names as a script engine looks them up
      {"SetCurrentVoucher", "method", json::array(), hr::DISP_E_BADPARAMCOUNT},
      {"SetCurrentVoucher", "method", {"A", "B"}, hr::DISP_E_BADPARAMCOUNT},
      {"SetCurrentVoucher", "method", {7}, hr::DISP_E_TYPEMISMATCH},
      {"SetCurrentVoucher", "method", {nullptr}, hr::DISP_E_TYPEMISMATCH},
      {"SetCurrentVoucher", "method", json::object(), hr::DISP_E_TYPEMISMATCH},  // args not an array
      {"SetCurrentVoucher", "get", json::array(), hr::DISP_E_MEMBERNOTFOUND},
      {"NoSuchMember", "method", json::array(), hr::DISP_E_MEMBERNOTFOUND},
      {"GetLastErr", "call", json::array(), hr::DISP_E_MEMBERNOTFOUND},
      {"Initialize", "method", {"c", "r", 2024, "v", "p", 0, 0, 0}, hr::S_OK},
      {"Initialize", "method", {"c", "r", "2024", "v", "p", 0, 0, 0}, hr::DISP_E_TYPEMISMATCH},
      {"Initialize", "method", {"c", "r", 2024.5, "v", "p", 0, 0, 0}, hr::DISP_E_TYPEMISMATCH},
      {"Initialize", "method", {"c", "r", 2147483648LL, "v", "p", 0, 0, 0}, hr::DISP_E_OVERFLOW},
      {"Initialize", "method", {"c", "r", -2147483648LL, "v", "p", 0, 0, 0}, hr::S_OK},
      {"Initialize", "method", {"c", "r", -2147483649LL, "v", "p", 0, 0, 0}, hr::DISP_E_OVERFLOW},
      {"Caption", "get", json::array(), hr::S_OK},
      {"Caption", "put", {"x"}, hr::S_OK},
      {"Caption", "method", json::array(), hr::DISP_E_MEMBERNOTFOUND},
      {"Active", "put", {true}, hr::DISP_E_MEMBERNOTFOUND},  // read-only
      {"Visible", "put", {true}, hr::S_OK},
      {"Visible", "put", {1}, hr::DISP_E_TYPEMISMATCH},
      {"Color", "put", {4294967295LL}, hr::S_OK},
      {"Color", "put", {-1}, hr::DISP_E_OVERFLOW},
      {"Color", "put", {4294967296LL}, hr::DISP_E_OVERFLOW},
      {"Font", "put", {{{"bold", true}, {"name", "宋体"}}}, hr::S_OK},
      {"Font", "put", {{{"bold", "yes"}}}, hr::DISP_E_TYPEMISMATCH},
      {"Font", "put", {{{"colour", 1}}}, hr::DISP_E_TYPEMISMATCH},
      {"Font", "put", {"Tahoma"}, hr::DISP_E_TYPEMISMATCH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " " + c.kind + " " + c.args.dump());
    auto checked = check_call(c.member, c.kind, c.args);
    if (c.expected == hr::S_OK) {
      ASSERT_TRUE(std::holds_alternative<CheckedCall>(checked)) << std::get<CallError>(checked).description;
      const CheckedCall& call = std::get<CheckedCall>(checked);
      // An accepted call carries exactly one converted argument per declared parameter.
      EXPECT_EQ(call.args.size(), call.entry->params.size());
      for (size_t i = 0; i < call.args.size(); ++i) {
        // Dispatch arguments, such as the Font object, are left out of this comparison. Every
        // other argument must convert back to the JSON it came from, so 4294967295 for Color stays
        // 4294967295.
        if (call.entry->params[i].type.vt != hr::VarType::Dispatch) {
          EXPECT_EQ(to_json(call.args[i]), c.args[i]) << "argument " << i;
        }
      }
    } else {
      ASSERT_TRUE(std::holds_alternative<CallError>(checked));
      EXPECT_EQ(std::get<CallError>(checked).hresult, c.expected) << std::get<CallError>(checked).description;
    }
  }
}

TEST(MemberCalls, FontFieldsChangeOnlyWhatTheyName) {
  hr::OleFont base;
  base.name = "Tahoma";
  base.size_points = 8;
  // Only bold and size_points are named, so name keeps Tahoma from base.
  hr::OleFont font = apply_font_fields(base, {{"bold", true}, {"size_points", 12}});
  EXPECT_TRUE(font.bold);
  EXPECT_EQ(font.size_points, 12);
  EXPECT_EQ(font.name, "Tahoma");
  // A font inside a Variant converts to an object keyed by field name.
  EXPECT_EQ(to_json(hr::Variant(std::make_shared<hr::OleFont>(font)))["bold"], true);
}

TEST(MemberCalls, ResultsBecomeJsonOfTheirType) {
  EXPECT_EQ(to_json(hr::Variant()), json(nullptr));
  EXPECT_EQ(to_json(hr::Variant::of_int(402)), json(402));
  EXPECT_EQ(to_json(hr::Variant(std::string("凭证"))), json("凭证"));
  EXPECT_EQ(to_json(hr::Variant(false)), json(false));
  // An unsigned 32-bit value keeps its full value instead of turning negative.
  EXPECT_EQ(to_json(hr::Variant(uint32_t{0xFFFFFFFF})), json(4294967295LL));
}

TEST(MemberCalls, TheMemberListOffersEveryMethodAndAccessorButPutRef) {
  json members = member_list();
  std::set<std::string> listed;
  for (const json& m : members) listed.insert(m["name"].get<std::string>() + "/" + m["kind"].get<std::string>());
  size_t offered = 0;
  for (const hr::FunctionEntry& e : hr::function_table()) {
    // PropertyPutRef entries are never listed, so they are left out of the count too.
    if (e.kind == hr::InvokeKind::PropertyPutRef) continue;
    ++offered;
    EXPECT_TRUE(listed.count(std::string(e.name) + "/" + call_kind_name(e.kind))) << e.name;
  }
  // Every offered entry was found above, so an equal count means the list holds nothing extra.
  EXPECT_EQ(members.size(), offered);
  const json* initialize = nullptr;
  for (const json& m : members) {
    if (m["name"] == "Initialize") initialize = &m;
  }
  ASSERT_NE(initialize, nullptr);
  // Parameter types appear as their COM names: BSTR for string arguments and long for the 32-bit
  // integers checked above.
  EXPECT_EQ((*initialize)["params"], json({"BSTR", "BSTR", "long", "BSTR", "BSTR", "long", "long", "long"}));
  EXPECT_EQ((*initialize)["result"], "int");
}

}  // namespace
}  // namespace bridge
