#pragma once
// A test machine with a middleware discovery on a clock the test moves.

#include <ctime>
#include <string>

#include "seal/keys/middleware_discovery.h"
#include "testkit/keys/key_machine.h"

namespace seal::keys::testing {

struct DiscoveryRig {
  testkit::KeyMachine machine;
  testkit::HaiTaiKeys haitai{machine.haitai_root()};
  testkit::BjcaDevices bjca{machine.bjca_root()};
  time_t clock = 1'700'000'000;
  MiddlewareDiscovery discovery{DiscoveryEnvironment{[this] { return clock; },
                                                     testkit::kWindowsSystemDirectory}};

  KeyMiddleware& state() { return discovery.state(); }

  // Detection after the trust window of the previous one.
  void detect_later() {
    clock += kMiddlewareTrustSeconds + 1;
    discovery.DetectMiddleware();
  }

  // The serial ReadKeySerial gives, or "error <code>".
  std::string serial() {
    KeySerial serial{};
    int32_t rc = discovery.ReadKeySerial(serial);
    if (rc != 0) return "error " + std::to_string(rc);
    return std::string(serial.data(), strnlen(serial.data(), serial.size()));
  }

  void install_haitai_file_api(const std::string& name = "GEA20079.dll") {
    machine.map_library(name, testkit::HaiTaiKeys::library_path());
  }
  void install_bjca() { machine.map_library(kBjcaDefaultLibrary, testkit::BjcaDevices::library_path()); }
};

}  // namespace seal::keys::testing
