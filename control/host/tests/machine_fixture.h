#pragma once
// A private machine for one test: drives C: and D:, the documents folder, the system folder and
// the registry all live in a temporary directory; the previous machine comes back afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/paths/paths.h"
#include "testkit/core/temp_dir.h"

namespace vellum::host {

class MachineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::machine();
    platform::MachineLayout layout;
    layout.root = temp_.path();
    layout.system_dir = temp_ / "system";
    layout.documents_dir = temp_ / "documents";
    layout.registry_root = temp_ / "registry";
    layout.drives = {{'c', temp_ / "c"}, {'d', temp_ / "d"}};
    for (const auto& dir : {layout.system_dir, layout.documents_dir, layout.registry_root, temp_ / "c", temp_ / "d"}) {
      std::filesystem::create_directories(dir);
    }
    platform::set_machine(layout);
  }
  void TearDown() override { platform::set_machine(saved_); }

  static std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  testkit::TempDir temp_;
  platform::MachineLayout saved_;
};

}  // namespace vellum::host
