#pragma once
// Variant values of the dispatch layer: what a page passes to an IVellum member and gets back.
//
// A Variant holds one of the automation types the interface uses. Strings (BSTR) are UTF-8
// std::string. The font of the form travels as a shared OleFont (the IFontDisp of the form:
// changes made through it reach the form, as with the OLE font adapter).
//
// change_type() converts a value the way an automation caller's argument is coerced to a
// parameter's declared type: numbers between widths with an overflow check, booleans as 0 / -1,
// numbers to and from decimal text. A value that cannot be converted throws OleSysError with
// DISP_E_TYPEMISMATCH, one that does not fit DISP_E_OVERFLOW.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <variant>

namespace vellum::host {

// Automation type codes (the VT_* numbers).
enum class VarType : uint16_t {
  Empty = 0,
  Null = 1,
  I2 = 2,
  I4 = 3,
  R8 = 5,
  Bstr = 8,
  Dispatch = 9,
  Bool = 11,
  UI4 = 19,
  Int = 22,
};

const char* var_type_name(VarType type) noexcept;

// The form's font as the OLE font object shows it.
struct OleFont {
  std::string name = "Tahoma";
  int32_t height = -11;  // pixels; negative: character height without internal leading
  int32_t size_points = 8;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  int16_t charset = 1;  // default character set
  bool operator==(const OleFont&) const = default;
};

class Variant {
 public:
  Variant() = default;
  static Variant null();
  static Variant of_int(int32_t value);  // VT_INT, the type of the "int" results
  Variant(bool value) : type_(VarType::Bool), value_(value) {}
  Variant(int16_t value) : type_(VarType::I2), value_(int64_t{value}) {}
  Variant(int32_t value) : type_(VarType::I4), value_(int64_t{value}) {}
  Variant(uint32_t value) : type_(VarType::UI4), value_(int64_t{value}) {}
  Variant(double value) : type_(VarType::R8), value_(value) {}
  Variant(std::string value) : type_(VarType::Bstr), value_(std::move(value)) {}
  Variant(const char* value) : Variant(std::string(value)) {}
  Variant(std::shared_ptr<OleFont> font) : type_(VarType::Dispatch), value_(std::move(font)) {}

  VarType type() const { return type_; }
  bool is_empty() const { return type_ == VarType::Empty; }

  // Typed reads; each throws OleSysError(DISP_E_TYPEMISMATCH) when the type differs.
  bool as_bool() const;
  int16_t as_i2() const;
  int32_t as_i4() const;  // I4 and Int
  uint32_t as_ui4() const;
  double as_r8() const;
  const std::string& as_bstr() const;
  const std::shared_ptr<OleFont>& as_font() const;

  // The value converted to `target` (see the header comment).
  Variant change_type(VarType target) const;

  bool operator==(const Variant& other) const;

 private:
  Variant(VarType type) : type_(type) {}
  int64_t integer_value() const;

  VarType type_ = VarType::Empty;
  std::variant<std::monostate, bool, int64_t, double, std::string, std::shared_ptr<OleFont>> value_;
};

// "VT_I4 42", "VT_BSTR \"text\"", ... for diagnostics and test output.
std::ostream& operator<<(std::ostream& out, const Variant& value);

}  // namespace vellum::host
