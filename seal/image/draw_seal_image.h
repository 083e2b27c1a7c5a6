#pragma once
// draw_seal_picture: the seal picture that verification returns. The stamp picture stored in the
// seal is decoded, one line of text (the signing date, for instance) is written into a box on it,
// the owner's common name may be overlaid in seal style, a failed verification strikes it through
// with a black band, and the result is encoded as a one-frame 8-bit GIF on the fixed palette.
//
// Text box (w, h: picture size; integer division):
//   mode 0 (and mode 3 without a box, and any other mode): left 0, right w, top h/4,
//          bottom h - h/4;
//   mode 3: left box.left, right w - box.left (box.right is not used), top box.top + d,
//          bottom box.bottom - d with d = (box.bottom - box.top) / 6.
// The text's character height is 5/6 of the box height; it is drawn at x = left + 2, centred
// vertically, weight normal, in `color`; a text wider than the box is condensed to its width.
//
// Name overlay: only when the seal's picture flags have 0x10, its owner name has "CN=" (the name
// is what follows, up to CR, LF, comma or space) and it carries drawing parameters (block 1 of a
// kind-3 seal) with "ST=" 0 (circle when the radii agree, else ellipse) or 1 (columns), or any
// non-zero "SD=" (columns). The painter canvas (seal_painter.h) is stretched into the rectangle
// from (HO, VO) to (canvas width, canvas height) and merged by bitwise AND: its white leaves the
// picture as it was, the name darkens it.
//
// Failure band: valid == 0 paints rows h/2 - 5 to h/2 + 4 black across the whole width.
//
// Result: code 0 with the GIF; -34 when the stamp picture cannot be decoded; -1 when the GIF
// cannot be made. (The verify exports copy the GIF into the caller's buffer.)

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "seal/include/pelorfin.h"

namespace seal::image {

struct TextBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};

inline constexpr std::uint32_t kSealRedColorRef = 0x0000FF;  // COLORREF 0x00BBGGRR

// The picture: result code and GIF bytes.
struct SealPicture {
  std::int32_t code = 0;
  std::vector<std::uint8_t> gif;
};

// `text` and `font_name` are GBK; `color` a COLORREF (0x00BBGGRR).
SealPicture draw_seal_picture(const SealRecord& seal, bool valid, std::string_view text, int text_mode,
                              const TextBox* box, std::string_view font_name, std::uint32_t color);

// The text box of a picture of w x h for a mode and box (see above).
TextBox text_box_for(int width, int height, int text_mode, const TextBox* box);

// The overlay name of an owner name (GBK in, UTF-8 out): after "CN=", up to CR, LF, comma or
// space, at most 63 characters. nullopt when there is no "CN=".
std::optional<std::string> overlay_name(std::string_view owner_name_gbk);

}  // namespace seal::image
