/*
 * Renders an owner name onto a white canvas sized from the painter's radii, drawing with Cairo
 * straight into the RasterImage pixels. Painter lengths are hundredths of a millimetre and become
 * pixels through to_pixels at its dpi. The name is split into characters and laid out by shape:
 * along the top of a circle, along the top of a flattened ellipse, or in vertical columns ordered
 * right to left. The arc layouts first compute a letter gap that spreads the name over the arc
 * span and store it back into the painter.
 */
#include "seal/image/seal_painter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "seal/image/seal_text.h"
#include "seal/messages/message_sink.h"

namespace seal::image {
namespace {

constexpr double kPi = 3.1415926;
constexpr double kTwoPi = 6.2831852;
constexpr const char* kFiller = "印";

// The surface borrows the image's pixel buffer without copying, so the image must outlive it and
// must not be resized while it exists.
struct CairoOnImage {
  cairo_surface_t* surface;
  cairo_t* cr;
  explicit CairoOnImage(RasterImage& image) {
    surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image.pixels.data()),
                                                  CAIRO_FORMAT_RGB24, image.width, image.height, image.width * 4);
    cr = cairo_create(surface);
  }
  ~CairoOnImage() {
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
  }
};

void set_colour(cairo_t* cr, std::uint32_t rgb_colour) {
  cairo_set_source_rgb(cr, ((rgb_colour >> 16) & 255) / 255.0, ((rgb_colour >> 8) & 255) / 255.0,
                       (rgb_colour & 255) / 255.0);
}

// Advances and extent of the name in the arc font, scaled by the width scale.
struct ArcMetrics {
  std::vector<int> advances;  // scaled
  int extent = 0;             // scaled
  double x_scale = 1.0;
};

ArcMetrics measure_arc(SealFont& font, const std::vector<std::string>& chars, int width_scale) {
  // A width scale of 0 means 100 percent. scaled rounds to nearest, so an advance of 20 at 80
  // percent becomes (1600 + 50) / 100 = 16.
  const int s = width_scale == 0 ? 100 : width_scale;
  const auto scaled = [s](int v) { return (v * s + 50) / 100; };
  ArcMetrics m;
  m.x_scale = s / 100.0;
  std::string whole;
  int widest = 0;
  for (const auto& c : chars) {
    const int advance = font.text_width(c);
    widest = std::max(widest, advance);
    m.advances.push_back(scaled(advance));
    whole += c;
  }
  const int extent = font.text_width(whole);
  m.extent = extent > 0 ? scaled(extent) : scaled(widest) * static_cast<int>(chars.size());
  return m;
}

// Converts pixels back to hundredths of a millimetre, truncating: 3 px at 96 dpi gives 7620 / 96 =
// 79.
int gap_to_hundredths(double gap_pixels, int dpi) { return static_cast<int>(gap_pixels * 2540 / dpi); }

void draw_circle_text(SealPainter& p, cairo_t* cr, const std::vector<std::string>& chars) {
  // r is the text circle, the outer radius minus the inset, centred at (big_r, big_r) in a canvas
  // 2 * big_r wide.
  const int big_r = to_pixels(p.radius_x, p.dpi);
  const int r = big_r - to_pixels(p.inset_x, p.dpi);
  const int cx = big_r, cy = big_r;
  SealFont font(cr, p.face, to_pixels(p.font_height, p.dpi), p.weight);
  const ArcMetrics m = measure_arc(font, chars, p.width_scale);
  const int n = static_cast<int>(chars.size());
  // Measuring pass: the gap that makes the name fill the span. One character has no gap.
  p.letter_gap = n > 1 ? gap_to_hundredths((p.arc_span * kPi / 180 * r - m.extent) / (n - 1), p.dpi) : 0;

  // The gap round-trips through hundredths of a millimetre and can lose a pixel: 29.5 px at 96 dpi
  // stores 780 and reads back as 29.
  const int g = to_pixels(p.letter_gap, p.dpi);
  const double total = m.extent + static_cast<double>(n - 1) * g;
  const float circumference = static_cast<float>(r * kTwoPi);
  double before = 0;
  for (int k = 0; k < n; ++k) {
    const int w = m.advances[static_cast<std::size_t>(k)] + g;
    // along is the distance of the character's centre from the middle of the whole name, negative
    // on the left. Each character's slot is its advance plus one gap.
    const double along = (w - g) / 2.0 - total / 2.0 + before;
    before += w;
    const double theta = kTwoPi * std::fabs(along) / circumference;
    int x, escapement;
    // Left of the top, the escapement is the arc fraction in tenths of a degree. Right of it, it
    // is 3600 minus that fraction, so a character just right of the top gets something like 3550.
    if (along < 0) {
      x = static_cast<int>(cx - std::sin(theta) * r);
      escapement = static_cast<int>(-along * 3600 / circumference) % 3600;
    } else {
      x = static_cast<int>(cx + std::sin(theta) * r);
      escapement = static_cast<int>((1 - along / circumference) * 3600) % 3600;
    }
    const int y = static_cast<int>(cy - std::cos(theta) * r);
    const double natural = m.advances[static_cast<std::size_t>(k)] / m.x_scale;
    // natural divides the width scale back out of the advance, so half the unscaled advance is
    // passed.
    font.draw(chars[static_cast<std::size_t>(k)], x, y, m.x_scale, escapement / 10.0, natural / 2);
  }
}

// A closed polyline around an ellipse, counter-clockwise as seen on screen, starting at the
// rightmost point; positions along it are arc lengths from its first point.
class FlatEllipse {
 public:
  FlatEllipse(double cx, double cy, double a, double b) : cx_(cx), cy_(cy) {
    // The point count is a multiple of 4, at least 64 and at least the larger radius's
    // circumference, so index count / 4 lands exactly on the top. For example, a = 50 gives 315 /
    // 4 * 4 + 4 = 316 points with the apex at index 79.
    const int count = std::max(64, static_cast<int>(std::ceil(kTwoPi * std::max(a, b))) / 4 * 4 + 4);
    for (int i = 0; i < count; ++i) {
      const double t = kTwoPi * i / count;
      xs_.push_back(cx + a * std::cos(t));
      ys_.push_back(cy - b * std::sin(t));
    }
    lengths_.push_back(0);
    // lengths_ has count + 1 entries. The last chord closes back to the first point, so
    // lengths_.back() is the full perimeter.
    for (int i = 1; i <= count; ++i) {
      const int j = i % count;
      lengths_.push_back(lengths_.back() + std::hypot(xs_[j] - xs_[i - 1], ys_[j] - ys_[i - 1]));
    }
  }

  double perimeter() const { return lengths_.back(); }
  // The apex (cx, cy - b): the first point above the centre.
  double apex() const { return lengths_[xs_.size() / 4]; }

  // Half the arc length the span covers on the upper arc: walking forward from the apex until a
  // point's angle around the centre reaches 90 + span / 2 degrees, interpolating within the last
  // chord. nullopt when the walk comes back to its start first.
  std::optional<double> half_arc(int span) const {
    const double limit = 90 + span / 2.0;
    const std::size_t count = xs_.size();
    const std::size_t start = count / 4;
    double previous_angle = 90, walked = 0;
    for (std::size_t step = 1; step <= count; ++step) {
      const std::size_t i = (start + step) % count;
      const std::size_t previous = (start + step - 1) % count;
      const double chord = std::hypot(xs_[i] - xs_[previous], ys_[i] - ys_[previous]);
      double angle = std::atan2(cy_ - ys_[i], xs_[i] - cx_) * 180 / kPi;
      if (angle < 0) angle += 360;
      // angle > previous_angle rejects the jump from 359 to 0 degrees. A limit of 360 or more,
      // that is a span of 540 or more, is never met and gives nullopt.
      if (angle >= limit && angle > previous_angle) {
        // Interpolates linearly inside the last chord: a limit of 120 between angles 118 and 122
        // adds half the chord.
        return walked + chord * (limit - previous_angle) / (angle - previous_angle);
      }
      walked += chord;
      previous_angle = angle;
    }
    return std::nullopt;
  }

  struct Point {
    double x, y;
  };
  // The point at arc position `s` (taken modulo the perimeter).
  Point at(double s) const {
    const double p = perimeter();
    s = std::fmod(s, p);
    if (s < 0) s += p;
    const auto it = std::upper_bound(lengths_.begin(), lengths_.end(), s);
    const std::size_t i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - lengths_.begin(), 1)) - 1;
    const std::size_t j = (i + 1) % xs_.size();
    const double chord = lengths_[i + 1] - lengths_[i];
    const double f = chord > 0 ? (s - lengths_[i]) / chord : 0;
    return {xs_[i] + (xs_[j] - xs_[i]) * f, ys_[i] + (ys_[j] - ys_[i]) * f};
  }

 private:
  double cx_, cy_;
  std::vector<double> xs_, ys_, lengths_;
};

void draw_ellipse_text(SealPainter& p, cairo_t* cr, const std::vector<std::string>& chars) {
  const double cx = to_pixels(p.radius_x, p.dpi), cy = to_pixels(p.radius_y, p.dpi);
  const double a = to_pixels(p.radius_x - p.inset_x, p.dpi);
  const double b = to_pixels(p.radius_y - p.inset_y, p.dpi);
  if (a <= 0 || b <= 0) return;
  SealFont font(cr, p.face, to_pixels(p.font_height, p.dpi), p.weight);
  const ArcMetrics m = measure_arc(font, chars, p.width_scale);
  const int n = static_cast<int>(chars.size());
  const FlatEllipse ellipse(cx, cy, a, b);

  const auto half = ellipse.half_arc(p.arc_span);
  if (!half) {
    // When the span cannot be measured, the message is shown and the letter gap already in the
    // painter is kept.
    messages::show_message(kNameDoesNotFit, "", messages::kPlainBoxStyle);
  } else {
    p.letter_gap = n > 1 ? gap_to_hundredths((2 * *half - m.extent) / (n - 1), p.dpi) : 0;
  }

  const int g = to_pixels(p.letter_gap, p.dpi);
  const double total = m.extent + static_cast<double>(n) * g;
  // A name whose half length reaches the whole perimeter is refused with the message and not
  // drawn.
  if (total / 2 >= ellipse.perimeter()) {
    messages::show_message(kNameDoesNotFit, "", messages::kPlainBoxStyle);
    return;
  }
  // The name begins half its length before the apex (forward) and is laid out walking back.
  double position = ellipse.apex() + total / 2;
  // Walking backward from apex + total / 2 moves clockwise on screen, left to right across the
  // top, so the characters come out in reading order.
  for (int k = 0; k < n; ++k) {
    const int w = m.advances[static_cast<std::size_t>(k)] + g;
    const auto begin = ellipse.at(position);
    const auto centre = ellipse.at(position - w / 2.0);
    const auto end = ellipse.at(position - w);
    position -= w;
    // Angle of the chord from the character's start to its end, y up, tenths of a degree.
    double angle = std::atan2(begin.y - end.y, end.x - begin.x) * 1800 / kPi;
    // The flipped screen y makes the angle counter-clockwise from the x axis, so a chord running
    // level to the right at the apex gives 0.
    if (angle < 0) angle += 3600;
    const int escapement = static_cast<int>(angle) % 3600;
    const double natural = m.advances[static_cast<std::size_t>(k)] / m.x_scale;
    font.draw(chars[static_cast<std::size_t>(k)], static_cast<int>(centre.x + 0.5), static_cast<int>(centre.y + 0.5),
              m.x_scale, escapement / 10.0, natural / 2);
  }
}

struct Column {
  std::vector<std::string> places;  // characters, top to bottom
  int step = 0;                     // height of one place
};

std::vector<std::vector<std::string>> split_at_separator(const std::vector<std::string>& chars) {
  std::vector<std::vector<std::string>> parts(1);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == "|" && i + 1 < chars.size() && chars[i + 1] == "|" && parts.size() < 3) {
      parts.emplace_back();
      ++i;
    } else {
      parts.back().push_back(chars[i]);
    }
  }
  return parts;
}

bool has_separator(const std::vector<std::string>& chars) {
  for (std::size_t i = 0; i + 1 < chars.size(); ++i)
    if (chars[i] == "|" && chars[i + 1] == "|") return true;
  return false;
}

std::vector<std::string> slice(const std::vector<std::string>& chars, std::size_t from, std::size_t to) {
  return {chars.begin() + static_cast<std::ptrdiff_t>(from), chars.begin() + static_cast<std::ptrdiff_t>(to)};
}

// The columns of a name, rightmost first; empty when nothing is to be drawn.
std::vector<Column> plan_columns(const std::vector<std::string>& chars, int width, int height, int space) {
  const int n = static_cast<int>(chars.size());
  std::vector<Column> columns;
  if (n == 0) return columns;
  // A tall box with room for the whole name gets one column. For example, width 100, height 200
  // and n 4 need 5 * 100 / 3 = 166, so one column with step space / 4.
  if (height > width && height >= (n + 1) * width / 3) {
    columns.push_back({chars, space / n});
  } else if (n > 4) {
    if (has_separator(chars)) {
      auto parts = split_at_separator(chars);
      std::size_t longest = 0;
      for (const auto& part : parts) {
        // An empty part, as from a leading, trailing or doubled separator, means nothing is drawn.
        if (part.empty()) return {};
        longest = std::max(longest, part.size());
      }
      // Every part uses the step of the longest one, so the characters are the same size across
      // columns.
      for (auto& part : parts) columns.push_back({std::move(part), space / static_cast<int>(longest)});
    } else if (3 * height < 4 * width) {
      // A box less than 4:3 tall gets three columns. For example, n 7 gives c 3 and columns of 3,
      // 3 and 1; n > 4 keeps the last column non-empty.
      const int c = (n + 2) / 3;
      columns.push_back({slice(chars, 0, c), space / c});
      columns.push_back({slice(chars, c, 2 * c), space / c});
      columns.push_back({slice(chars, 2 * c, n), space / (n - 2 * c)});
    } else {
      // With two columns the first takes the odd character: n 5 gives 3 and 2, both with step
      // space / 3.
      const int c = (n + 1) / 2;
      columns.push_back({slice(chars, 0, c), space / c});
      columns.push_back({slice(chars, c, n), space / c});
    }
  } else if (n >= 2) {
    columns.push_back({slice(chars, 0, 2), space / 2});
    std::vector<std::string> second;
    const int last = n == 2 ? 2 : 3;
    // Short names are padded with the filler: n 2 gives a second column of the filler alone, and n
    // 3 gives the third character followed by the filler.
    for (int i = 2; i <= last; ++i) second.push_back(i < n ? chars[static_cast<std::size_t>(i)] : kFiller);
    const int places = static_cast<int>(second.size());
    columns.push_back({std::move(second), space / places});
  } else {
    columns.push_back({chars, space});
    columns.push_back({{kFiller}, space});
  }
  return columns;
}

void draw_column_text(SealPainter& p, cairo_t* cr, const std::vector<std::string>& chars) {
  const int width = to_pixels(2 * p.radius_x, p.dpi);
  const int height = to_pixels(2 * p.radius_y, p.dpi);
  const int margin = to_pixels(p.column_margin, p.dpi);
  const int frame = 0;
  const int space = height - 2 * (margin + frame);
  if (space <= 0) return;
  const std::vector<Column> columns = plan_columns(chars, width, height, space);
  if (columns.empty()) return;
  const int column_width = (width - 2 * (margin + frame)) / static_cast<int>(columns.size());
  if (column_width <= 0) return;

  for (std::size_t c = 0; c < columns.size(); ++c) {
    const Column& column = columns[c];
    if (column.step <= 0) continue;
    double x = width - column_width * static_cast<int>(c + 1) - margin - frame;
    SealFont font(cr, p.face, column.step, p.weight);
    int widest = 1;
    for (const auto& ch : column.places) widest = std::max(widest, font.text_width(ch));
    // A font whose widest character fills the column width.
    const double x_scale = static_cast<double>(column_width) / widest;
    const int height_px = column.step;
    const int k = static_cast<int>(column.places.size());
    // Leftover height is shared out between places: space 200 with 3 places of 60 leaves gaps of
    // 10.
    const double gap = k > 1 ? static_cast<double>(space - k * column.step) / (k - 1) : 0;
    const double descent = font.descent();
    for (int i = 0; i < k; ++i) {
      const std::string& ch = column.places[static_cast<std::size_t>(i)];
      double cx = x;
      const double overhang = -font.ink_left(ch) * x_scale;
      // Ink reaching left of the origin by more than 8 % of the height shifts the character right
      // by the excess. For example, height 40 with an overhang of 5 moves it 1.8 px.
      if (overhang > 2 && overhang > 0.08 * height_px) cx += (overhang / height_px - 0.08) * height_px;
      double y = k > 1 ? frame + i * (column.step + gap) : (height - column.step) / 2.0;
      if (descent > 0.18 * height_px) y += (descent / height_px - 0.18) * column.step;
      font.draw(ch, static_cast<int>(cx), static_cast<int>(y), x_scale);
    }
  }
}

}  // namespace

int to_pixels(int hundredths_mm, int dpi) {
  // Converts hundredths of a millimetre to pixels, rounded to nearest: 2000 (20 mm) at 96 dpi
  // gives 193270 / 2540 = 76.
  return static_cast<int>((static_cast<long long>(hundredths_mm) * dpi + 1270) / 2540);
}

std::optional<RasterImage> render_seal_painter(SealPainter& p) {
  const int width = 2 * to_pixels(p.radius_x, p.dpi);
  const int height = p.shape == PainterShape::Circle ? width : 2 * to_pixels(p.radius_y, p.dpi);
  if (!image_size_allowed(width, height)) return std::nullopt;
  std::vector<std::string> chars = split_characters(p.name);
  if (chars.size() > kMaxNameLength) chars.resize(kMaxNameLength);

  RasterImage canvas(width, height, 0xFFFFFF);
  if (chars.empty()) return canvas;
  {
    // The Cairo objects live in this inner scope, so they are flushed and destroyed before the
    // canvas whose buffer they point into is returned.
    CairoOnImage target(canvas);
    set_colour(target.cr, p.text_color);
    switch (p.shape) {
      case PainterShape::Circle: draw_circle_text(p, target.cr, chars); break;
      case PainterShape::Ellipse: draw_ellipse_text(p, target.cr, chars); break;
      case PainterShape::Columns: draw_column_text(p, target.cr, chars); break;
    }
  }
  return canvas;
}

}  // namespace seal::image
