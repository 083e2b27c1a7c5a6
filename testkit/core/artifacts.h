#pragma once
// Where tests leave what they made (pages, screenshots, PDFs) for people to look at.

#include <filesystem>
#include <string_view>

namespace testkit {

// $PROJECT_BINARY_DIR/artifacts/<area>, or <temp dir>/<area>-artifacts when PROJECT_BINARY_DIR
// is not set; created if missing.
std::filesystem::path artifacts_dir(std::string_view area);

}  // namespace testkit
