/*
 * Finds the output folder for one test area, preferring the build tree over the system temp
 * directory, and makes sure the folder exists.
 */
#include "testkit/core/artifacts.h"

#include <cstdlib>
#include <string>

namespace testkit {

std::filesystem::path artifacts_dir(std::string_view area) {
  const char* build = std::getenv("PROJECT_BINARY_DIR");
  std::filesystem::path dir = build && *build ? std::filesystem::path(build) / "artifacts" / area
                                              : std::filesystem::temp_directory_path() / (std::string(area) + "-artifacts");
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace testkit
