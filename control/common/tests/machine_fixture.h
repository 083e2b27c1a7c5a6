#pragma once
// A private machine for one test: drives C: and D:, the documents folder, the system folder and
// the registry all live in a temporary directory; the previous machine comes back afterwards.
// The layout is also put into the environment, so libraries loaded by name (which read it from
// there) see the same machine.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/paths/paths.h"
#include "testkit/core/scoped_env.h"
#include "testkit/core/temp_dir.h"

namespace vellum::common {

// A local time as a clock reading.
inline std::chrono::system_clock::time_point local_time(int year, int month, int day, int hour, int minute,
                                                        int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

class MachineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::machine();
    env_.set("VOUCHER_ROOT", temp_.path().string())
        .set("VOUCHER_SYSTEM_DIR", (temp_ / "system").string())
        .set("VOUCHER_DOCUMENTS_DIR", (temp_ / "documents").string())
        .set("VOUCHER_REGISTRY_ROOT", (temp_ / "registry").string())
        .set("VOUCHER_DRIVES", "c=" + (temp_ / "c").string() + ";d=" + (temp_ / "d").string());
    for (const char* dir : {"system", "documents", "registry", "c", "d"}) {
      std::filesystem::create_directories(temp_ / dir);
    }
    platform::set_machine(platform::MachineLayout::from_environment());
  }
  void TearDown() override { platform::set_machine(saved_); }

  static std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  testkit::TempDir temp_;
  testkit::ScopedEnv env_;
  platform::MachineLayout saved_;
};

}  // namespace vellum::common
