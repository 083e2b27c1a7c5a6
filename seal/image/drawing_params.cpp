/*
 * Reads the drawing-parameter items out of one text. Each key is looked up by its first
 * occurrence, and the digits after it go through an atoi-style reader that clamps to int instead
 * of overflowing.
 */
#include "seal/image/drawing_params.h"

#include <climits>

namespace seal::image {
namespace {

std::optional<std::string_view> value_after(std::string_view text, std::string_view key) {
  const auto at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  return text.substr(at + key.size());
}

int int_item(std::string_view text, std::string_view key) {
  const auto value = value_after(text, key);
  // A missing key reads as 0, the same as a key followed by no digits.
  return value ? read_leading_int(*value) : 0;
}

}  // namespace

int read_leading_int(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at INT_MAX + 1 keeps the product from overflowing on long digit runs. It still lets
    // "-2147483648" negate to exactly INT_MIN, while "99999999999" clamps to INT_MAX.
    if (value > INT_MAX) value = INT_MAX + 1LL;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

DrawingParams read_drawing_params(std::string_view text) {
  DrawingParams p;
  p.vertical_offset = int_item(text, "VO=");
  p.horizontal_offset = int_item(text, "HO=");
  // Unlike the other numeric items, style stays nullopt when "ST=" is absent.
  if (const auto style = value_after(text, "ST=")) p.style = read_leading_int(*style);
  p.font_size = int_item(text, "FS=");
  if (const auto face = value_after(text, "FT=")) {
    const auto comma = face->find(',');
    if (comma != std::string_view::npos) p.face = std::string(face->substr(0, comma));
  }
  p.arc_span = int_item(text, "LR=");
  p.shrink = int_item(text, "SD=");
  return p;
}

}  // namespace seal::image
