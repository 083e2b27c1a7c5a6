/*
 * Checks the control's dispatch layer end to end on a control built by create_vellum. The tests
 * cover property reads and coerced writes, name and DISPID lookup, the HRESULTs that failed calls
 * answer, Font taken by copy or by reference, the binding of every function-table entry, the
 * GetLastErr text table and the connection point for the event sink. Calls go in by name through
 * get, put, put_ref and call, or by DISPID through Invoke. Each call answers an InvokeResult
 * holding an hr, a value and an error description.
 */
#include "control/host/dispatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/host/common_names.h"
#include "control/host/dispatch_bindings.h"

namespace vellum::host {
namespace {

using ::testing::HasSubstr;

// Each case names its expected value with an explicit integer type, for example uint32_t for Color
// and int32_t for BorderWidth.
TEST(DispatchTest, FreshControlShowsItsFormPropertiesWithTheirInitialValues) {
  auto control = create_vellum();
  struct Case {
    const char* name;
    Variant expected;
  };
  const Case cases[] = {
      {"Caption", Variant("Vellum")},
      {"Enabled", Variant(true)},
      {"Color", Variant(uint32_t{0x8000001E})},
      {"Visible", Variant(true)},
      {"AxBorderStyle", Variant(int32_t{2})},  // afbSunken
      {"BorderWidth", Variant(int32_t{5})},
      {"PixelsPerInch", Variant(int32_t{96})},
      {"PrintScale", Variant(int32_t{1})},
      {"PopupMode", Variant(int32_t{0})},
      {"HelpFile", Variant("")},
      {"Active", Variant(false)},
      {"ExplicitWidth", Variant(int32_t{764})},
      {"ExplicitHeight", Variant(int32_t{580})},
  };
  for (const Case& c : cases) {
    // The property name is added to every failure, so a failing pass of the loop can be told apart
    // from the others.
    SCOPED_TRACE(c.name);
    InvokeResult r = control->get(c.name);
    // An ASSERT inside the loop stops the whole test at the first failed read and prints the
    // dispatch error text.
    ASSERT_TRUE(r.ok()) << r.error.description;
    EXPECT_EQ(r.value, c.expected);
  }
  // Font holds an object, so its fields are compared through as_font rather than through Variant
  // equality.
  InvokeResult font = control->get("Font");
  ASSERT_TRUE(font.ok());
  EXPECT_EQ(font.value.as_font()->name, "Tahoma");
  EXPECT_EQ(font.value.as_font()->height, -11);

  // object() gives the form behind the dispatch layer, so panel state can be checked directly:
  // only pnl1 is visible and it fills the client area.
  TVellum& form = control->object();
  EXPECT_EQ(form.pnl1.align, Align::Client);
  EXPECT_TRUE(form.pnl1.visible);
  EXPECT_FALSE(form.pnl2.visible);
  EXPECT_FALSE(form.pnl3.visible);
  EXPECT_EQ(form.ScrollBox1.align, Align::Client);
}

// Each write uses a type other than the one the property holds, and the read answers the coerced
// form: text "12" becomes int32 12, int 0 becomes false, and int 255 becomes uint32 255 for Color.
TEST(DispatchTest, PropertiesAreWrittenWithCoercionAndReadBack) {
  auto control = create_vellum();
  struct Case {
    const char* name;
    Variant written;
    Variant read;
  };
  const Case cases[] = {
      {"Caption", Variant("凭证"), Variant("凭证")},
      {"BorderWidth", Variant("12"), Variant(int32_t{12})},
      {"Visible", Variant(int32_t{0}), Variant(false)},
      {"Color", Variant(int32_t{255}), Variant(uint32_t{255})},
      {"AxBorderStyle", Variant(int32_t{3}), Variant(int32_t{3})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InvokeResult put = control->put(c.name, c.written);
    ASSERT_TRUE(put.ok()) << put.error.description;
    // Only the value is compared here, so a failed read shows up as a value mismatch.
    EXPECT_EQ(control->get(c.name).value, c.read);
  }
}

TEST(DispatchTest, AccessErrorsAnswerTheirDispatchCodes) {
  auto control = create_vellum();
  int32_t dispid = 0;
  EXPECT_EQ(control->GetIDsOfNames("NoSuchMember", dispid), DISP_E_UNKNOWNNAME);

  struct Case {
    const char* what;
    InvokeResult result;
    HRESULT expected;
  };
  // Every case runs while the array is being built, in the listed order and against the one
  // control.
  const Case cases[] = {
      {"unknown DISPID", control->Invoke(9999, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND},
      {"write to read-only Active", control->put("Active", Variant(true)), DISP_E_MEMBERNOTFOUND},
      {"put by reference on Caption", control->put_ref("Caption", Variant("x")), DISP_E_MEMBERNOTFOUND},
      {"too few arguments", control->call("SetEvoucherServiceUrl"), DISP_E_BADPARAMCOUNT},
      {"too many arguments", control->call("GetLastErr", {Variant(int32_t{1})}), DISP_E_BADPARAMCOUNT},
      {"text for a long parameter", control->call("PrintVoucherByIndex", {Variant("x"), Variant(int32_t{0})}),
       DISP_E_TYPEMISMATCH},
      {"value beyond the enumeration", control->put("PrintScale", Variant(int32_t{7})), E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result.hr, c.expected);
    // A failure must carry a description as well as its code.
    EXPECT_FALSE(c.result.error.description.empty());
  }
  // The refused enumeration value left the property as it was.
  EXPECT_EQ(control->get("PrintScale").value, Variant(int32_t{1}));
}

TEST(DispatchTest, NamesAreFoundWithoutRegardToCaseAndMethodsAnswerByDispid) {
  auto control = create_vellum();
  int32_t dispid = 0;
  // The lowercase "getlasterr" still finds the method, and "CAPTION" below finds Caption in the
  // same way.
  ASSERT_EQ(control->GetIDsOfNames("getlasterr", dispid), S_OK);
  EXPECT_EQ(dispid, 265);
  InvokeResult by_id = control->Invoke(265, DISPATCH_METHOD, {});
  ASSERT_TRUE(by_id.ok());
  // A fresh control's error code is 0, and GetLastErr answers empty text for 0, as the code-table
  // test shows.
  EXPECT_EQ(by_id.value, Variant(""));  // code 0 right after creation
  ASSERT_EQ(control->GetIDsOfNames("CAPTION", dispid), S_OK);
  EXPECT_EQ(dispid, -518);
}

// put stores a copy of the caller's font, while put_ref stores the caller's font object itself.
TEST(DispatchTest, FontIsCopiedByPutAndSharedByPutRef) {
  auto control = create_vellum();
  auto font = std::make_shared<OleFont>();
  font->name = "宋体";
  font->bold = true;

  ASSERT_TRUE(control->put("Font", Variant(font)).ok());
  auto after_put = control->get("Font").value.as_font();
  EXPECT_EQ(after_put->name, "宋体");
  // The pointers differ, which proves put made a copy.
  EXPECT_NE(after_put.get(), font.get());

  ASSERT_TRUE(control->put_ref("Font", Variant(font)).ok());
  // A change made to the caller's font after put_ref is seen through get, which proves the object
  // is shared.
  font->italic = true;
  EXPECT_TRUE(control->get("Font").value.as_font()->italic);
}

// Walks the function table looking for entries that have no handler for their dispid and kind.
// Each such entry is invoked, must fail with E_UNEXPECTED and a description naming the member, and
// must post that same description once for GetErrorInfo. The list of unbound names must end up
// empty.
TEST(DispatchTest, EveryMemberIsBoundAndOneWithoutBindingWouldFailAsASafeCall) {
  auto control = create_vellum();
  std::vector<std::string> unavailable;
  for (const FunctionEntry& e : function_table()) {
    if (find_handler(e.dispid, e.kind)) continue;
    SCOPED_TRACE(e.name);
    unavailable.push_back(e.name);
    // The arguments match the declared count, so the failure comes from the missing handler and
    // not from DISP_E_BADPARAMCOUNT.
    std::vector<Variant> args(e.params.size());  // empty values coerce to every declared type
    InvokeResult r = control->Invoke(e.dispid, static_cast<unsigned>(e.kind), args);
    EXPECT_EQ(r.hr, E_UNEXPECTED);
    EXPECT_THAT(r.error.description, HasSubstr("not available yet"));
    EXPECT_THAT(r.error.description, HasSubstr(e.name));
    std::optional<ErrorInfo> info = GetErrorInfo();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->description, r.error.description);
    // The first read consumes the posted error, so a second read finds nothing.
    EXPECT_FALSE(GetErrorInfo().has_value());  // taken
  }
  // Every IVellum member is built; a member that loses its binding shows here by name.
  EXPECT_THAT(unavailable, ::testing::IsEmpty());
  // The control stays usable after the failures.
  EXPECT_TRUE(control->call("GetLastErr").ok());
}

// Sets the error code directly on the context and reads its text through GetLastErr. Codes 0, 100
// and -1 all answer empty text.
TEST(DispatchTest, LastErrorTextsFollowTheCodeTable) {
  auto control = create_vellum();
  struct Case {
    int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {0, ""},
      {101, "webservice地址参数为空"},
      {102, "webservice服务连接失败"},
      {110, "服务端webservice接口未连通"},
      {301, "加载凭证错误：服务端接口反射异常"},
      {401, "凭证数据原文格式错误"},
      {402, "凭证原文数组下标越界"},
      {501, "打印错误"},
      {601, "解析证书错误，证书格式应为pfx文件"},
      {602, "未识别到ukey"},
      {603, "未输入pin码"},
      {100, ""},
      {-1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    control->object().context().erroCode = c.code;
    EXPECT_EQ(control->call("GetLastErr").value, Variant(c.text));
    EXPECT_EQ(control->object().context().erroCode, c.code);  // reading does not reset it
  }
  // The table size is pinned at 11, so a code that is added or removed shows up here.
  EXPECT_EQ(error_code_table().size(), 11u);
}

// Mocks all ten event methods. OnKeyPress takes Key by reference, matching the single in-out short
// parameter declared in the event table.
class MockEvents : public IVellumEvents {
 public:
  MOCK_METHOD(void, OnActivate, (), (override));
  MOCK_METHOD(void, OnClick, (), (override));
  MOCK_METHOD(void, OnCreate, (), (override));
  MOCK_METHOD(void, OnDblClick, (), (override));
  MOCK_METHOD(void, OnDestroy, (), (override));
  MOCK_METHOD(void, OnDeactivate, (), (override));
  MOCK_METHOD(void, OnKeyPress, (int16_t & Key), (override));
  MOCK_METHOD(void, OnMouseEnter, (), (override));
  MOCK_METHOD(void, OnMouseLeave, (), (override));
  MOCK_METHOD(void, OnPaint, (), (override));
};

TEST(DispatchTest, OneSinkConnectsAndNoEventIsRaised) {
  // The test keeps its own reference to the sink so it can check the reference count after the
  // control is gone.
  auto sink = std::make_shared<::testing::StrictMock<MockEvents>>();  // any event call fails the test
  {
    auto control = create_vellum();
    uint32_t cookie = 0;
    ASSERT_EQ(control->Advise(sink, cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    EXPECT_EQ(control->object().context().FEvents, sink);

    uint32_t second = 0;
    // Only one sink may be connected: a second Advise answers CONNECT_E_ADVISELIMIT, and a null
    // sink answers E_POINTER.
    EXPECT_EQ(control->Advise(std::make_shared<MockEvents>(), second), CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(control->Advise(nullptr, second), E_POINTER);

    // A property write, a method call and page navigation run here, and the StrictMock fails the
    // test if any of them raises an event.
    control->put("Caption", Variant("x"));
    control->call("GetLastErr");
    control->call("pageUp");

    // Only the cookie returned by Advise disconnects the sink; any other cookie answers
    // CONNECT_E_NOCONNECTION.
    EXPECT_EQ(control->Unadvise(cookie + 1), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(control->Unadvise(cookie), S_OK);
    EXPECT_EQ(control->object().context().FEvents, nullptr);
    ASSERT_EQ(control->Advise(sink, cookie), S_OK);
  }  // destroyed with the sink connected and before any initialisation: nothing raised
  // A count of 1 means the destroyed control released its reference to the sink.
  EXPECT_EQ(sink.use_count(), 1);
}

}  // namespace
}  // namespace vellum::host
