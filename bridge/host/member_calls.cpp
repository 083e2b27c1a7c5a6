/*
 * Turns a page's call (a member name, kind text and JSON arguments) into a checked call against
 * vellum::host::function_table, and turns results back into JSON. check_call parses the kind and
 * finds an entry whose name matches without ASCII case and whose kind matches. It checks the
 * argument count, then converts each argument with to_variant, stopping at the first bad one with
 * an HRESULT and a message. A font argument is only validated here: its JSON is kept in
 * font_fields, and apply_font_fields later merges it into the control's font.
 */
#include "bridge/host/member_calls.h"

#include <cstdint>
#include <limits>

namespace bridge {

using vellum::host::FunctionEntry;
using vellum::host::InvokeKind;
using vellum::host::OleFont;
using vellum::host::Variant;
using vellum::host::VarType;
namespace hr = vellum::host;

namespace {

// Only ASCII letters are folded; every other byte, UTF-8 included, must match exactly.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Only these three exact spellings parse, so "putref" or "Method" gives nullopt.
std::optional<InvokeKind> parse_kind(std::string_view kind) {
  if (kind == "method") return InvokeKind::Method;
  if (kind == "get") return InvokeKind::PropertyGet;
  if (kind == "put") return InvokeKind::PropertyPut;
  return std::nullopt;
}

struct ArgumentProblem {
  hr::HRESULT code;
  std::string what;
};

// An integer JSON number within [low, high]; a problem otherwise.
std::variant<int64_t, ArgumentProblem> integer_in(const json& value, int64_t low, int64_t high) {
  if (!value.is_number_integer()) return ArgumentProblem{hr::DISP_E_TYPEMISMATCH, "an integer number"};
  // JSON holds non-negative integers as unsigned, so they are checked against high without passing
  // through int64_t. For example, 4294967295 passes for UI4, while 2^63 fails with DISP_E_OVERFLOW
  // instead of wrapping.
  if (value.is_number_unsigned()) {
    uint64_t u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(high)) return ArgumentProblem{hr::DISP_E_OVERFLOW, "a smaller number"};
    return static_cast<int64_t>(u);
  }
  // Signed values are checked at both ends; for example, -1 for UI4 fails because low is 0.
  int64_t v = value.get<int64_t>();
  if (v < low || v > high) return ArgumentProblem{hr::DISP_E_OVERFLOW, "a number in range"};
  return v;
}

std::optional<ArgumentProblem> check_font_fields(const json& value) {
  if (!value.is_object()) return ArgumentProblem{hr::DISP_E_TYPEMISMATCH, "a font object"};
  // Every key present must be a known field of the right type, and one unknown key fails the whole
  // object. An empty object passes and changes nothing.
  for (const auto& [key, field] : value.items()) {
    bool ok = false;
    if (key == "name") {
      ok = field.is_string();
    } else if (key == "size_points" || key == "height" || key == "charset") {
      // charset is held to the 16-bit range and the other numbers to the 32-bit range, the widths
      // apply_font_fields reads them with.
      int64_t high = key == "charset" ? std::numeric_limits<int16_t>::max() : std::numeric_limits<int32_t>::max();
      int64_t low = key == "charset" ? std::numeric_limits<int16_t>::min() : std::numeric_limits<int32_t>::min();
      ok = std::holds_alternative<int64_t>(integer_in(field, low, high));
    } else if (key == "bold" || key == "italic" || key == "underline" || key == "strikethrough") {
      ok = field.is_boolean();
    }
    if (!ok) return ArgumentProblem{hr::DISP_E_TYPEMISMATCH, "a font object (field '" + key + "')"};
  }
  return std::nullopt;
}

// The variant for one argument of declared type `type`, or the problem with it.
std::variant<Variant, ArgumentProblem> to_variant(const json& value, const hr::TypeRef& type) {
  auto from_integer = [&](int64_t low, int64_t high, auto make) -> std::variant<Variant, ArgumentProblem> {
    auto checked = integer_in(value, low, high);
    if (auto* problem = std::get_if<ArgumentProblem>(&checked)) return *problem;
    return make(std::get<int64_t>(checked));
  };
  switch (type.vt) {
    case VarType::Bstr:
      if (!value.is_string()) return ArgumentProblem{hr::DISP_E_TYPEMISMATCH, "a string"};
      return Variant(value.get<std::string>());
    case VarType::Bool:
      if (!value.is_boolean()) return ArgumentProblem{hr::DISP_E_TYPEMISMATCH, "true or false"};
      return Variant(value.get<bool>());
    case VarType::I2:
      return from_integer(std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(),
                          [](int64_t v) { return Variant(static_cast<int16_t>(v)); });
    case VarType::I4:
    case VarType::Int:
      return from_integer(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                          [](int64_t v) { return Variant(static_cast<int32_t>(v)); });
    case VarType::UI4:
      return from_integer(0, std::numeric_limits<uint32_t>::max(),
                          [](int64_t v) { return Variant(static_cast<uint32_t>(v)); });
    case VarType::Dispatch:
      if (auto problem = check_font_fields(value)) return *problem;
      // The argument list gets an empty variant at this position; the page's fields travel in
      // CheckedCall::font_fields instead.
      return Variant();  // finished against the control's font when the call runs
    default:
      return ArgumentProblem{hr::DISP_E_TYPEMISMATCH, std::string("a value of type ") + type.name};
  }
}

// Integers are named apart from other numbers, so 1.5 given for a long is reported as "not
// number".
const char* json_type_name(const json& value) {
  if (value.is_number_integer()) return "integer";
  if (value.is_number()) return "number";
  return value.type_name();
}

}  // namespace

const char* call_kind_name(InvokeKind kind) {
  switch (kind) {
    case InvokeKind::Method: return "method";
    case InvokeKind::PropertyGet: return "get";
    case InvokeKind::PropertyPut: return "put";
    case InvokeKind::PropertyPutRef: return "putref";
  }
  return "?";
}

std::variant<CheckedCall, CallError> check_call(std::string_view member, std::string_view kind_text, const json& args) {
  std::optional<InvokeKind> kind = parse_kind(kind_text);
  if (!kind) {
    return CallError{hr::DISP_E_MEMBERNOTFOUND,
                     "unknown call kind '" + std::string(kind_text) + "' (method, get or put)"};
  }
  const FunctionEntry* entry = nullptr;
  bool name_known = false;
  // The scan goes past same-named entries of another kind, such as a property's get and put
  // entries, and remembers the name was seen so the error can tell a wrong kind from an unknown
  // member.
  for (const FunctionEntry& e : vellum::host::function_table()) {
    if (!same_ignoring_ascii_case(e.name, member)) continue;
    name_known = true;
    if (e.kind == *kind) {
      entry = &e;
      break;
    }
  }
  if (!entry) {
    return CallError{hr::DISP_E_MEMBERNOTFOUND,
                     name_known ? std::string(member) + " cannot be called as " + std::string(kind_text)
                                : "IVellum has no member " + std::string(member)};
  }
  if (!args.is_array()) return CallError{hr::DISP_E_TYPEMISMATCH, "args must be an array"};
  if (args.size() != entry->params.size()) {
    return CallError{hr::DISP_E_BADPARAMCOUNT, std::string(entry->name) + " takes " +
                                                   std::to_string(entry->params.size()) + " argument(s), " +
                                                   std::to_string(args.size()) + " given"};
  }
  CheckedCall call;
  call.entry = entry;
  for (size_t i = 0; i < args.size(); ++i) {
    const hr::ParamDecl& param = entry->params[i];
    auto converted = to_variant(args[i], param.type);
    if (auto* problem = std::get_if<ArgumentProblem>(&converted)) {
      // Positions count from 1, giving messages like "<member>: argument 2 (<param>, <type>) must
      // be a string, not integer".
      return CallError{problem->code, std::string(entry->name) + ": argument " + std::to_string(i + 1) + " (" +
                                          param.name + ", " + param.type.name + ") must be " + problem->what +
                                          ", not " + json_type_name(args[i])};
    }
    // font_fields holds one object, so if several parameters were fonts only the last one's fields
    // would be kept.
    if (param.type.vt == VarType::Dispatch) call.font_fields = args[i];
    call.args.push_back(std::move(std::get<Variant>(converted)));
  }
  return call;
}

OleFont apply_font_fields(OleFont font, const json& fields) {
  // Each field is read only when present; the get<> calls rely on check_call having already
  // checked types and ranges.
  if (auto f = fields.find("name"); f != fields.end()) font.name = f->get<std::string>();
  if (auto f = fields.find("size_points"); f != fields.end()) font.size_points = f->get<int32_t>();
  if (auto f = fields.find("height"); f != fields.end()) font.height = f->get<int32_t>();
  if (auto f = fields.find("charset"); f != fields.end()) font.charset = f->get<int16_t>();
  if (auto f = fields.find("bold"); f != fields.end()) font.bold = f->get<bool>();
  if (auto f = fields.find("italic"); f != fields.end()) font.italic = f->get<bool>();
  if (auto f = fields.find("underline"); f != fields.end()) font.underline = f->get<bool>();
  if (auto f = fields.find("strikethrough"); f != fields.end()) font.strikethrough = f->get<bool>();
  return font;
}

json to_json(const Variant& value) {
  switch (value.type()) {
    case VarType::Empty:
    case VarType::Null: return nullptr;
    case VarType::Bool: return value.as_bool();
    case VarType::I2: return value.as_i2();
    case VarType::I4:
    case VarType::Int: return value.as_i4();
    case VarType::UI4: return value.as_ui4();
    case VarType::R8: return value.as_r8();
    case VarType::Bstr: return value.as_bstr();
    case VarType::Dispatch: {
      const auto& font = value.as_font();
      // A font variant with no font object gives null, the same as Empty.
      if (!font) return nullptr;
      return json{{"name", font->name},         {"size_points", font->size_points}, {"height", font->height},
                  {"charset", font->charset},   {"bold", font->bold},               {"italic", font->italic},
                  {"underline", font->underline}, {"strikethrough", font->strikethrough}};
    }
  }
  return nullptr;
}

json member_list() {
  json members = json::array();
  for (const FunctionEntry& e : vellum::host::function_table()) {
    // Put-by-reference entries are left out because parse_kind never yields that kind, so
    // check_call could not reach them.
    if (e.kind == InvokeKind::PropertyPutRef) continue;
    json params = json::array();
    for (const auto& p : e.params) params.push_back(p.type.name);
    members.push_back({{"name", e.name}, {"kind", call_kind_name(e.kind)}, {"params", params}, {"result", e.result.name}});
  }
  return members;
}

}  // namespace bridge
