/*
 * Gives Variant its typed reads, its coercion and its text form. Every integer type (I2, I4, Int,
 * UI4) is stored as int64_t in value_, and the type_ tag alone tells them apart. Because of this,
 * change_type first reduces any numeric-like source to one int64_t through integer_of_source, then
 * range-checks it for the target. Text goes through parse_number and reals through
 * round_to_integer. Every failure is raised through mismatch or overflow as an OleSysError
 * carrying DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW.
 */
#include "control/host/variant.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>

#include "control/host/common_names.h"

namespace vellum::host {

namespace {

[[noreturn]] void mismatch(VarType from, VarType to) {
  throw OleSysError(DISP_E_TYPEMISMATCH, std::string("type mismatch: cannot convert ") +
                                             var_type_name(from) + " to " + var_type_name(to));
}

[[noreturn]] void overflow(VarType to) {
  throw OleSysError(DISP_E_OVERFLOW, std::string("value does not fit in ") + var_type_name(to));
}

// Only spaces and tabs are stripped; line breaks stay and later make parsing fail.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Case folding covers ASCII letters only.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Decimal text as a number; integers stay exact, anything else goes through double.
double parse_number(std::string_view text, VarType to) {
  // Text that is empty after trimming counts as a failed conversion from BSTR.
  std::string_view t = trim(text);
  if (t.empty()) mismatch(VarType::Bstr, to);
  int64_t integer = 0;
  // The integer parse is tried first so that long integers keep every digit. "1.5" stops at the
  // dot, fails the full-length check and falls through to the double parse. from_chars accepts no
  // leading "+", so "+5" is a mismatch.
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), integer);
  if (ec == std::errc() && end == t.data() + t.size()) return static_cast<double>(integer);
  double real = 0;
  auto [rend, rec] = std::from_chars(t.data(), t.data() + t.size(), real);
  if (rec != std::errc() || rend != t.data() + t.size()) mismatch(VarType::Bstr, to);
  return real;
}

// Automation rounds half to even when a real becomes an integer.
int64_t round_to_integer(double value, VarType to) {
  // The 9.2e18 limit lies just below the int64_t maximum (about 9.22e18), so the cast after it
  // cannot overflow. NaN and infinities are rejected as overflow as well.
  if (!std::isfinite(value) || std::fabs(value) > 9.2e18) overflow(to);
  // Under the default rounding mode 2.5 becomes 2, 3.5 becomes 4 and -1.5 becomes -2.
  return static_cast<int64_t>(std::nearbyint(value));
}

// Writes the shortest text that reads back as the same double, for example 0.1 gives "0.1". If
// to_chars reports an error, the result is an empty string.
std::string format_real(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, ec == std::errc() ? end : buffer);
}

}  // namespace

const char* var_type_name(VarType type) noexcept {
  switch (type) {
    case VarType::Empty: return "VT_EMPTY";
    case VarType::Null: return "VT_NULL";
    case VarType::I2: return "VT_I2";
    case VarType::I4: return "VT_I4";
    case VarType::R8: return "VT_R8";
    case VarType::Bstr: return "VT_BSTR";
    case VarType::Dispatch: return "VT_DISPATCH";
    case VarType::Bool: return "VT_BOOL";
    case VarType::UI4: return "VT_UI4";
    case VarType::Int: return "VT_INT";
  }
  // Reached for numeric values that match no enumerator.
  return "VT_?";
}

Variant Variant::null() { return Variant(VarType::Null); }

// The I4 constructor stores the value, and then only the tag changes to VT_INT; both types use the
// same storage.
Variant Variant::of_int(int32_t value) {
  Variant v(value);
  v.type_ = VarType::Int;
  return v;
}

bool Variant::as_bool() const {
  if (type_ != VarType::Bool) mismatch(type_, VarType::Bool);
  return std::get<bool>(value_);
}

int16_t Variant::as_i2() const {
  if (type_ != VarType::I2) mismatch(type_, VarType::I2);
  return static_cast<int16_t>(std::get<int64_t>(value_));
}

int32_t Variant::as_i4() const {
  // Int is accepted here because it shares I4's 32-bit range and storage.
  if (type_ != VarType::I4 && type_ != VarType::Int) mismatch(type_, VarType::I4);
  return static_cast<int32_t>(std::get<int64_t>(value_));
}

uint32_t Variant::as_ui4() const {
  if (type_ != VarType::UI4) mismatch(type_, VarType::UI4);
  return static_cast<uint32_t>(std::get<int64_t>(value_));
}

double Variant::as_r8() const {
  if (type_ != VarType::R8) mismatch(type_, VarType::R8);
  return std::get<double>(value_);
}

const std::string& Variant::as_bstr() const {
  if (type_ != VarType::Bstr) mismatch(type_, VarType::Bstr);
  return std::get<std::string>(value_);
}

const std::shared_ptr<OleFont>& Variant::as_font() const {
  if (type_ != VarType::Dispatch) mismatch(type_, VarType::Dispatch);
  return std::get<std::shared_ptr<OleFont>>(value_);
}

// Precondition: value_ must hold int64_t, that is, the tag is I2, I4, Int or UI4. Otherwise
// std::get throws.
int64_t Variant::integer_value() const { return std::get<int64_t>(value_); }

Variant Variant::change_type(VarType target) const {
  // A same-type conversion is a plain copy. For Dispatch the copy shares the same OleFont object.
  if (target == type_) return *this;
  // Null never converts to anything, and nothing converts to Null or Empty; Empty to Empty has
  // already returned above.
  if (type_ == VarType::Null || target == VarType::Null || target == VarType::Empty) {
    mismatch(type_, target);
  }

  // Every numeric-like source as one integer or one real.
  auto integer_of_source = [&]() -> int64_t {
    switch (type_) {
      case VarType::Empty: return 0;
      // true becomes -1, the automation value of true.
      case VarType::Bool: return std::get<bool>(value_) ? -1 : 0;
      case VarType::I2:
      case VarType::I4:
      case VarType::Int:
      case VarType::UI4: return integer_value();
      case VarType::R8: return round_to_integer(std::get<double>(value_), target);
      // Text is parsed and then rounded, so "3.5" becomes 4 and "2.5" becomes 2.
      case VarType::Bstr: return round_to_integer(parse_number(std::get<std::string>(value_), target), target);
      // Only Dispatch can reach this point, because Null was rejected earlier.
      default: mismatch(type_, target);
    }
  };

  switch (target) {
    case VarType::I2: {
      int64_t v = integer_of_source();
      // For example, 40000 exceeds 32767 and raises overflow.
      if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max()) overflow(target);
      return Variant(static_cast<int16_t>(v));
    }
    case VarType::I4:
    case VarType::Int: {
      int64_t v = integer_of_source();
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) overflow(target);
      return target == VarType::Int ? of_int(static_cast<int32_t>(v)) : Variant(static_cast<int32_t>(v));
    }
    case VarType::UI4: {
      int64_t v = integer_of_source();
      // Negative values overflow, so converting a true Bool (-1) to UI4 fails.
      if (v < 0 || v > std::numeric_limits<uint32_t>::max()) overflow(target);
      return Variant(static_cast<uint32_t>(v));
    }
    case VarType::R8:
      // Text keeps its fraction on the way to R8, so "2.5" becomes 2.5, not 2.
      if (type_ == VarType::Bstr) return Variant(parse_number(std::get<std::string>(value_), target));
      if (type_ == VarType::Dispatch) mismatch(type_, target);
      // Empty becomes 0.0 and a true Bool becomes -1.0.
      return Variant(static_cast<double>(integer_of_source()));
    case VarType::Bool:
      // The words "true" and "false" match in any case after trimming. Other text is read as a
      // number where any non-zero value is true: "0.0" gives false, "2" gives true and "yes" is a
      // mismatch.
      if (type_ == VarType::Bstr) {
        std::string_view t = trim(std::get<std::string>(value_));
        if (equals_ignoring_case(t, "true")) return Variant(true);
        if (equals_ignoring_case(t, "false")) return Variant(false);
        return Variant(parse_number(t, target) != 0.0);
      }
      if (type_ == VarType::R8) return Variant(std::get<double>(value_) != 0.0);
      if (type_ == VarType::Dispatch) mismatch(type_, target);
      return Variant(integer_of_source() != 0);
    case VarType::Bstr:
      switch (type_) {
        case VarType::Empty: return Variant(std::string());
        // Booleans become "-1" or "0", the numeric form, not words.
        case VarType::Bool: return Variant(std::string(std::get<bool>(value_) ? "-1" : "0"));
        case VarType::R8: return Variant(format_real(std::get<double>(value_)));
        case VarType::Dispatch: mismatch(type_, target);
        // The remaining sources are the integer types, written in decimal.
        default: return Variant(std::to_string(integer_value()));
      }
    case VarType::Dispatch:
    // No other type converts to Dispatch; Dispatch to Dispatch already returned at the top.
    default: mismatch(type_, target);
  }
}

std::ostream& operator<<(std::ostream& out, const Variant& value) {
  out << var_type_name(value.type());
  switch (value.type()) {
    case VarType::Empty:
    case VarType::Null: return out;
    case VarType::Bool: return out << ' ' << (value.as_bool() ? "true" : "false");
    case VarType::R8: return out << ' ' << value.as_r8();
    case VarType::Bstr: return out << " \"" << value.as_bstr() << '"';
    case VarType::Dispatch: return out << " font " << (value.as_font() ? value.as_font()->name : "(none)");
    // The integer types print through the BSTR conversion, which always succeeds for them.
    default: return out << ' ' << value.change_type(VarType::Bstr).as_bstr();
  }
}

// Equality needs the same tag as well as the same stored value, so I4 42 and Int 42 are not equal.
// Fonts compare by pointer, so two separate OleFont objects with equal fields are unequal.
bool Variant::operator==(const Variant& other) const {
  return type_ == other.type_ && value_ == other.value_;
}

}  // namespace vellum::host
