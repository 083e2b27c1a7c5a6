/*
 * Paints one report page with Cairo shapes and Pango text, in millimetre user space shifted by the
 * template's page margins. paint_page walks the template's elements in order and draws each by its
 * kind, so later elements paint over earlier ones. Text, field and page-number boxes go through
 * one TextPainter, whose Pango context lives for the page. Grids draw their lines, then header and
 * cell texts from the records the page plan assigns. Pictures become Cairo surfaces that keep
 * their shared Picture alive and carry a unique id, so a PDF embeds each picture once.
 */
#include "control/report/page_painter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <pango/pangocairo.h>

#include "control/report/value_format.h"

namespace report_engine {
namespace {

// Pango sizes fonts in user units, which are millimetres here: 10 pt becomes 3.53 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;

void set_color(cairo_t* cr, const Rgb& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// Dashes are 1.5 mm on and 1 mm off; a solid element clears any dash left by an earlier one, since
// all elements share the context.
void set_stroke(cairo_t* cr, const Element& e) {
  set_color(cr, e.line_color);
  cairo_set_line_width(cr, e.line_width_mm);
  if (e.dashed) {
    double dash[] = {1.5, 1.0};
    cairo_set_dash(cr, dash, 2, 0);
  } else {
    cairo_set_dash(cr, nullptr, 0, 0);
  }
}

// One Pango context per page; layouts are made from it for every text box.
class TextPainter {
 public:
  // The context is made from the page's cr, so it follows that surface's font settings and
  // transform.
  explicit TextPainter(cairo_t* cr) : cr_(cr), context_(pango_cairo_create_context(cr)) {
    // Unhinted metrics keep line breaks and positions identical at every zoom and in PDF.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
  }
  ~TextPainter() { g_object_unref(context_); }
  TextPainter(const TextPainter&) = delete;
  TextPainter& operator=(const TextPainter&) = delete;

  void draw(const std::string& text, const Rect& box, const TextStyle& style) {
    if (text.empty()) return;
    // Padding is capped at half the box's smaller side: a 3 mm high box with 2 mm padding gets 1.5
    // mm, which leaves no inner height, so nothing is drawn.
    double pad = std::min(style.padding_mm, std::min(box.w, box.h) / 2);
    double inner_w = box.w - 2 * pad, inner_h = box.h - 2 * pad;
    if (inner_w <= 0 || inner_h <= 0) return;

    PangoLayout* layout = pango_layout_new(context_);
    PangoFontDescription* desc = pango_font_description_new();
    std::string families = font_families(style.font.family);
    pango_font_description_set_family(desc, families.c_str());
    // Absolute size in Pango units of user space millimetres, so text scales with the page like
    // every other length.
    pango_font_description_set_absolute_size(desc, style.font.size_pt * kMmPerPoint * PANGO_SCALE);
    pango_font_description_set_weight(desc, style.font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, style.font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);

    // The width is always set so alignment and the ellipsis work; the height only with wrapping,
    // where it caps the lines shown to the box and ellipsizes the last one.
    pango_layout_set_width(layout, static_cast<int>(inner_w * PANGO_SCALE));
    // Text longer than its box ends in an ellipsis rather than being cut without a sign.
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    if (style.wrap) {
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
      pango_layout_set_height(layout, static_cast<int>(inner_h * PANGO_SCALE));
    } else {
      // Without wrapping the text stays on one line and is ellipsized at the box's inner width.
      pango_layout_set_single_paragraph_mode(layout, TRUE);
    }
    pango_layout_set_alignment(layout, style.align == HAlign::Left     ? PANGO_ALIGN_LEFT
                                       : style.align == HAlign::Center ? PANGO_ALIGN_CENTER
                                                                       : PANGO_ALIGN_RIGHT);
    if (style.wrap) {
      pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    } else {
      // One line: line breaks in a value read as spaces rather than as separator symbols.
      std::string one_line = text;
      std::replace_if(one_line.begin(), one_line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
      pango_layout_set_text(layout, one_line.c_str(), static_cast<int>(one_line.size()));
    }

    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    // Placement uses the logical height of all laid-out lines; with Middle or Bottom, text taller
    // than the inner box starts above it and the clip cuts what overflows.
    double text_h = static_cast<double>(logical.height) / PANGO_SCALE;
    double y = box.y + pad;
    if (style.valign == VAlign::Middle) y += (inner_h - text_h) / 2;
    else if (style.valign == VAlign::Bottom) y += inner_h - text_h;

    cairo_save(cr_);
    // The clip is the whole box including padding, so glyph parts reaching into the padding still
    // show; restore then removes the clip and colour for the next element.
    cairo_rectangle(cr_, box.x, box.y, box.w, box.h);
    cairo_clip(cr_);
    set_color(cr_, style.color);
    cairo_move_to(cr_, box.x + pad, y);
    pango_cairo_show_layout(cr_, layout);
    cairo_restore(cr_);
    g_object_unref(layout);
  }

 private:
  cairo_t* cr_;
  PangoContext* context_;
};

// Only its address matters: it tags the user data that keeps a picture's owner on its surface.
const cairo_user_data_key_t kPictureOwner{};

void draw_picture(cairo_t* cr, const std::shared_ptr<const Picture>& owner, const Rect& box) {
  const Picture& pic = *owner;
  // The surface reads the Picture's ARGB32 pixels in place, without copying, with rows width × 4
  // bytes apart.
  cairo_surface_t* image = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pic.pixels.data())), CAIRO_FORMAT_ARGB32, pic.width,
      pic.height, pic.width * 4);
  // A PDF document may hold on to the surface until it is finished, after the report has let go
  // of the picture (a print job's next part loads other seals): the surface keeps the pixels.
  cairo_surface_set_user_data(image, &kPictureOwner, new std::shared_ptr<const Picture>(owner),
                              [](void* p) { delete static_cast<std::shared_ptr<const Picture>*>(p); });
  // PDF output embeds a picture once per document however many pages show it.
  std::string unique_id = "report-picture-" + std::to_string(pic.id);
  // Cairo owns this copy and frees it with std::free; no terminating zero is needed because the
  // length is passed.
  char* id_copy = static_cast<char*>(std::malloc(unique_id.size()));
  std::memcpy(id_copy, unique_id.data(), unique_id.size());
  cairo_surface_set_mime_data(image, CAIRO_MIME_TYPE_UNIQUE_ID, reinterpret_cast<unsigned char*>(id_copy),
                              unique_id.size(), std::free, id_copy);
  // Fit inside the box keeping the picture's proportions, centred: a seal is never distorted.
  double scale = std::min(box.w / pic.width, box.h / pic.height);
  double w = pic.width * scale, h = pic.height * scale;
  cairo_save(cr);
  cairo_translate(cr, box.x + (box.w - w) / 2, box.y + (box.h - h) / 2);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, image, 0, 0);
  // Scaled pictures are sampled with Cairo's good filter rather than the default.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_rectangle(cr, 0, 0, pic.width, pic.height);
  cairo_fill(cr);
  cairo_restore(cr);
  // Drops only this function's reference; a PDF surface may keep the image, and its user data
  // keeps the pixels alive with it.
  cairo_surface_destroy(image);
}

void draw_grid(cairo_t* cr, TextPainter& text, const Element& grid, const ReportData& data, const PagePlan& page) {
  const Rect& r = grid.rect;
  // All grid lines go into one path, stroked once in the grid's line style.
  set_stroke(cr, grid);
  cairo_rectangle(cr, r.x, r.y, r.w, r.h);
  // y is the top of the first data row, below the header band; without a header it is the grid's
  // top.
  double y = r.y + grid.header_height_mm;
  if (grid.header_height_mm > 0) {
    cairo_move_to(cr, r.x, y);
    cairo_line_to(cr, r.x + r.w, y);
  }
  // Only lines between rows, since the rectangle supplies the outer edges: 3 rows give 2 inner
  // lines.
  for (int row = 1; row < grid.rows; ++row) {
    cairo_move_to(cr, r.x, y + row * grid.row_height_mm);
    cairo_line_to(cr, r.x + r.w, y + row * grid.row_height_mm);
  }
  double x = r.x;
  // Only lines between columns, so the last column's right edge comes from the rectangle alone.
  for (size_t c = 0; c + 1 < grid.columns.size(); ++c) {
    x += grid.columns[c].width_mm;
    cairo_move_to(cr, x, r.y);
    cairo_line_to(cr, x, r.y + r.h);
  }
  cairo_stroke(cr);

  x = r.x;
  for (const GridColumn& column : grid.columns) {
    if (grid.header_height_mm > 0) {
      // Header text uses the grid's header style with the column's font family, so a title shows
      // in the same family as its column.
      TextStyle header = grid.header_style;
      header.font.family = column.style.font.family;
      text.draw(column.title, Rect{x, r.y, column.width_mm, grid.header_height_mm}, header);
    }
    // Row k on this page shows record first_record + k; plan_pages keeps that within the records.
    for (size_t k = 0; k < page.record_count; ++k) {
      const Record& record = data.records[page.first_record + k];
      const std::string* value = record.find(column.field);
      // A record without the column's field leaves its cell empty.
      if (!value) continue;
      Rect cell{x, y + static_cast<double>(k) * grid.row_height_mm, column.width_mm, grid.row_height_mm};
      text.draw(format_value(*value, column.format), cell, column.style);
    }
    x += column.width_mm;
  }
}

}  // namespace

// Pango reads the comma-separated names as a fallback list; the template's own name always comes
// first.
std::string font_families(const std::string& family) {
  return family + ",WenQuanYi Zen Hei,Noto Serif CJK SC,Noto Sans CJK SC,AR PL UMing CN";
}

void paint_page(cairo_t* cr, const PageContent& content, size_t page_index) {
  const ReportTemplate& tpl = content.tpl;
  // at() throws std::out_of_range for an index past the plan.
  const PagePlan& page = content.pages.at(page_index);
  // Save and restore leave the caller's transform and line cap as they were, so the raster and PDF
  // callers can reuse cr.
  cairo_save(cr);
  // Element rectangles are relative to the corner inside the top and left margins.
  cairo_translate(cr, tpl.page.margin_left_mm, tpl.page.margin_top_mm);
  // Square caps make line ends meet at grid and box corners.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  TextPainter text(cr);
  for (const Element& e : tpl.elements) {
    switch (e.kind) {
      case ElementKind::Text:
      case ElementKind::Field:
      case ElementKind::PageNumber: {
        if (e.border) {
          set_stroke(cr, e);
          cairo_rectangle(cr, e.rect.x, e.rect.y, e.rect.w, e.rect.h);
          cairo_stroke(cr);
        }
        std::string shown = e.kind == ElementKind::Text  ? e.value
                            : e.kind == ElementKind::Field ? field_text(e, content.data, page)
                                                           : page_number_text(e.value, page_index, content.pages.size());
        text.draw(shown, e.rect, e.style);
        break;
      }
      case ElementKind::Line:
        set_stroke(cr, e);
        cairo_move_to(cr, e.rect.x, e.rect.y);
        // The rectangle's width and height are the end point's offset, so a line may be diagonal;
        // zero height gives a horizontal rule.
        cairo_line_to(cr, e.rect.x + e.rect.w, e.rect.y + e.rect.h);
        cairo_stroke(cr);
        break;
      case ElementKind::Box:
        cairo_rectangle(cr, e.rect.x, e.rect.y, e.rect.w, e.rect.h);
        if (e.fill) {
          set_color(cr, *e.fill);
          // The path is kept for the stroke that may follow.
          cairo_fill_preserve(cr);
        }
        if (e.line_width_mm > 0) {
          set_stroke(cr, e);
          cairo_stroke(cr);
        } else {
          // Without a border the path is dropped; otherwise it would join the next element's path.
          cairo_new_path(cr);
        }
        break;
      case ElementKind::Picture: {
        auto it = content.pictures.find(e.name);
        // A picture box with no picture loaded, or a null one, is left blank.
        if (it != content.pictures.end() && it->second) draw_picture(cr, it->second, e.rect);
        break;
      }
      case ElementKind::Grid:
        draw_grid(cr, text, e, content.data, page);
        break;
    }
  }
  cairo_restore(cr);
}

}  // namespace report_engine
