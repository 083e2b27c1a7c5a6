// Releases the font caches when the test program ends, so the leak checker of the sanitizer
// build reports only real leaks.

#include <gtest/gtest.h>

#include "control/report/page_painter.h"

namespace {

class FontCacheEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { report_engine::release_font_caches(); }
};

[[maybe_unused]] ::testing::Environment* const kFontCaches =
    ::testing::AddGlobalTestEnvironment(new FontCacheEnvironment);

}  // namespace
