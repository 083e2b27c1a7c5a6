#pragma once
// Timing helpers shared by the bench/ programs.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>

namespace bench {

inline double cpu_now_ms() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Wall and CPU milliseconds per call, each the best of three rounds of `iterations` calls. On a
// shared machine the CPU figure is the steadier one: it leaves out time spent waiting for a core.
struct Timing {
  double wall = 1e300;
  double cpu = 1e300;
};

inline Timing time_ms(int iterations, const std::function<void()>& fn) {
  Timing best;
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_now_ms();
    for (int i = 0; i < iterations; ++i) fn();
    best.cpu = std::min(best.cpu, (cpu_now_ms() - cpu_start) / iterations);
    best.wall = std::min(
        best.wall, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                       iterations);
  }
  return best;
}

// Resident memory of this process in KiB, or -1 when /proc does not tell.
inline long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace bench
