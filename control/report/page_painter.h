#pragma once
// Draws one page of a report with Cairo and Pango. The same drawing serves the screen raster,
// PDF export and print jobs; only the Cairo surface differs.

#include <map>
#include <memory>
#include <string>

#include <cairo.h>

#include "control/report/page_plan.h"
#include "control/report/picture_decoder.h"
#include "control/report/report_data.h"
#include "control/report/report_template.h"

namespace report_engine {

// Pictures loaded into picture boxes, by control name.
using PictureMap = std::map<std::string, std::shared_ptr<const Picture>>;

// Everything one page drawing reads.
struct PageContent {
  const ReportTemplate& tpl;
  const ReportData& data;
  const PictureMap& pictures;
  const std::vector<PagePlan>& pages;
};

// Paints page `page_index` onto `cr`, whose user space must be millimetres with the origin at
// the page's top-left corner. Paints no background.
void paint_page(cairo_t* cr, const PageContent& content, size_t page_index);

// The font family list handed to fontconfig for a template font name: the name itself, then
// installed CJK families, so that "宋体" and other Windows Chinese font names resolve to a font
// that has the glyphs when the named font is not installed.
std::string font_families(const std::string& family);

}  // namespace report_engine
