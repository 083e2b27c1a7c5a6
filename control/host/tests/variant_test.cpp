/*
 * Checks Variant::change_type against automation coercion rules with two case tables: one for
 * conversions that succeed, and one for refusals carrying DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW.
 * A last test checks that typed reads refuse a stored type other than their own. conversion_result
 * turns the thrown OleSysError into a plain HRESULT, so each case compares a single value.
 */
#include "control/host/variant.h"

#include <gtest/gtest.h>

#include "control/host/common_names.h"

namespace vellum::host {
namespace {

// The code an OleSysError carries, or S_OK when the conversion succeeded.
HRESULT conversion_result(const Variant& from, VarType to, Variant* out = nullptr) {
  // Any exception other than OleSysError propagates and fails the test rather than becoming a
  // code.
  try {
    Variant v = from.change_type(to);
    // out is written only on success, so on failure the caller's default-constructed Variant stays
    // as it was.
    if (out) *out = v;
    return S_OK;
  } catch (const OleSysError& e) {
    return e.code();
  }
}

TEST(VariantTest, ArgumentsAreCoercedLikeAutomationArguments) {
  struct Case {
    const char* what;
    Variant from;
    VarType to;
    Variant expected;
  };
  // Half-way reals go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4; rounding always
  // upward would fail the first of the pair.
  const Case cases[] = {
      {"text to long", Variant("2026"), VarType::I4, Variant(int32_t{2026})},
      {"text with blanks to long", Variant(" -7 "), VarType::I4, Variant(int32_t{-7})},
      {"real rounds half to even", Variant(2.5), VarType::I4, Variant(int32_t{2})},
      {"real rounds half to even upward", Variant(3.5), VarType::I4, Variant(int32_t{4})},
      {"true to long is -1", Variant(true), VarType::I4, Variant(int32_t{-1})},
      {"empty to long is 0", Variant(), VarType::I4, Variant(int32_t{0})},
      {"short to long", Variant(int16_t{-3}), VarType::I4, Variant(int32_t{-3})},
      {"long to text", Variant(int32_t{-42}), VarType::Bstr, Variant("-42")},
      {"bool to text", Variant(false), VarType::Bstr, Variant("0")},
      {"empty to text", Variant(), VarType::Bstr, Variant("")},
      {"text True to bool", Variant("True"), VarType::Bool, Variant(true)},
      {"text 0 to bool", Variant("0"), VarType::Bool, Variant(false)},
      {"long to bool", Variant(int32_t{5}), VarType::Bool, Variant(true)},
      {"long to int", Variant(int32_t{7}), VarType::Int, Variant::of_int(7)},
      {"long to OLE_COLOR", Variant(int32_t{0x00FF00}), VarType::UI4, Variant(uint32_t{0x00FF00})},
      {"text kept as text", Variant("中文"), VarType::Bstr, Variant("中文")},
  };
  for (const Case& c : cases) {
    // All cases share one loop body, so the trace names the failing case.
    SCOPED_TRACE(c.what);
    Variant out;
    // ASSERT leaves the whole test at the first failed conversion, so the later cases are not
    // reached.
    ASSERT_EQ(conversion_result(c.from, c.to, &out), S_OK);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(VariantTest, UnconvertibleOrOversizedValuesAreRefusedWithTheirCodes) {
  struct Case {
    const char* what;
    Variant from;
    VarType to;
    HRESULT expected;
  };
  // Blank-only text is refused, while an empty Variant converts to 0 in the first table.
  const Case cases[] = {
      {"words to long", Variant("abc"), VarType::I4, DISP_E_TYPEMISMATCH},
      {"number followed by words", Variant("12ab"), VarType::I4, DISP_E_TYPEMISMATCH},
      {"blank text to long", Variant("  "), VarType::I4, DISP_E_TYPEMISMATCH},
      {"null to text", Variant::null(), VarType::Bstr, DISP_E_TYPEMISMATCH},
      {"font to long", Variant(std::make_shared<OleFont>()), VarType::I4, DISP_E_TYPEMISMATCH},
      {"text to font", Variant("Tahoma"), VarType::Dispatch, DISP_E_TYPEMISMATCH},
      {"beyond 32 bits", Variant("4294967296"), VarType::I4, DISP_E_OVERFLOW},
      {"beyond 16 bits", Variant(int32_t{40000}), VarType::I2, DISP_E_OVERFLOW},
      {"negative colour", Variant(int32_t{-1}), VarType::UI4, DISP_E_OVERFLOW},
      {"infinite real", Variant(1.0 / 0.0), VarType::I4, DISP_E_OVERFLOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(conversion_result(c.from, c.to), c.expected);
  }
}

TEST(VariantTest, TypedReadsRefuseOtherTypes) {
  Variant text("5");
  // as_i4 reads only a stored I4 and does not coerce text the way change_type does.
  EXPECT_THROW(text.as_i4(), OleSysError);
  EXPECT_EQ(text.as_bstr(), "5");
  // A VT_INT value is still readable through as_i4.
  EXPECT_EQ(Variant::of_int(3).as_i4(), 3);
  EXPECT_NE(Variant::of_int(3), Variant(int32_t{3}));  // VT_INT and VT_I4 stay apart
}

}  // namespace
}  // namespace vellum::host
