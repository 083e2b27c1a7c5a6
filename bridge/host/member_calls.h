#pragma once
// Calls from the page, checked against the IVellum table before anything runs.
//
// A call names a member, a kind ("method", "get" or "put") and a JSON array of arguments. The
// member is looked up without regard to ASCII case (as a script engine looks names up) and must
// have an entry of that kind: a method is called as "method", a property read as "get" and
// written as "put"; anything else is DISP_E_MEMBERNOTFOUND. The argument count must match the
// declaration (DISP_E_BADPARAMCOUNT), and each argument must be of the JSON type its declared
// type takes (DISP_E_TYPEMISMATCH; a number out of range DISP_E_OVERFLOW):
//   BSTR                          a string
//   long, int and the Tx* enums   an integer number in the signed 32-bit range
//   short                         an integer number in the signed 16-bit range
//   OLE_COLOR                     an integer number from 0 to 0xFFFFFFFF
//   VARIANT_BOOL                  true or false
//   IFontDisp                     an object with any of: name (string), size_points, height,
//                                 charset (integers), bold, italic, underline, strikethrough
//                                 (booleans); fields left out keep the current font's values
// No text-to-number or number-to-text coercion happens here: the page's library sends the
// types the member list in the ready message declares.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "control/host/common_names.h"
#include "control/host/ivellum_table.h"
#include "control/host/variant.h"

namespace bridge {

using json = nlohmann::json;

struct CallError {
  vellum::host::HRESULT hresult;
  std::string description;
};

struct CheckedCall {
  const vellum::host::FunctionEntry* entry = nullptr;
  // Font fields the page gave; an IFontDisp argument is finished against the control's font.
  std::vector<vellum::host::Variant> args;
  std::optional<json> font_fields;
};

// The entry for (member, kind) with the arguments turned into variants, or the error to answer.
std::variant<CheckedCall, CallError> check_call(std::string_view member, std::string_view kind, const json& args);

// A font with the fields of a checked font argument applied to `base`.
vellum::host::OleFont apply_font_fields(vellum::host::OleFont base, const json& fields);

// A member's result as JSON: strings, numbers, booleans, null for no value, an object for a font.
json to_json(const vellum::host::Variant& value);

// The member list of the ready message: every method and property accessor the page may call.
json member_list();

// "method", "get", "put" for an entry's kind ("putref" is not offered to pages).
const char* call_kind_name(vellum::host::InvokeKind kind);

}  // namespace bridge
