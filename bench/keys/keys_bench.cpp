// Cost of key middleware detection (cold, inside the trust window, on re-validation) and of one
// Kestra certificate listing, against a SoftHSM2 token installed as the HaiTai PKCS#11 key, with
// the bare module costs of the same run for comparison.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "keyenum/kestra.h"
#include "platform/csp/pkcs11_module.h"
#include "seal/keys/middleware_discovery.h"
#include "testkit/keys/key_machine.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/softhsm/softhsm_token.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  double median_us, mean_us, min_us;
};

// Each run is timed on its own; the mean is summed before sorting, then the median is the element
// at size/2 (index 25 of 50) and the minimum the first one, and every caller passes at least one
// run.
Figures measure(int runs, const std::function<void()>& run) {
  std::vector<double> samples;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    run();
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  double sum = 0;
  for (double s : samples) sum += s;
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], sum / samples.size(), samples.front()};
}

// Only the median is compared with the target, and a target of 0 prints no verdict.
void print(const char* what, const Figures& f, double target_us = 0) {
  std::printf("%-52s min %10.3f us  median %10.3f us  mean %10.3f us", what, f.min_us,
              f.median_us, f.mean_us);
  if (target_us > 0) std::printf("  (target < %.0f us: %s)", target_us, f.median_us < target_us ? "met" : "MISSED");
  std::printf("\n");
}

// Runs with standard output sent to /dev/null (Kestra traces every call).
template <class F>
auto quietly(F f) {
  // Buffered text is flushed before fd 1 is redirected, so earlier output still reaches the real
  // stdout.
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  // After dup2 fd 1 refers to /dev/null itself, so the extra descriptor can be closed at once.
  int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  close(null);
  auto result = f();
  // Flushing before restoring sends whatever f buffered to /dev/null rather than letting it appear
  // later on the real stdout.
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  // quietly returns whatever f returns, here the Figures of the listing.
  return result;
}

}  // namespace

int main() {
  testkit::DemoPki pki;
  testkit::Identity first = pki.user("张三"), second = pki.user("李四");
  testkit::SoftHsmToken hsm;
  // Two key pairs with distinct labels and ids, which is what makes the listing report two
  // certificates.
  hsm.import_key_with_certificate(first.pkey(), first.cert(), "cert-a", "\x01");
  hsm.import_key_with_certificate(second.pkey(), second.cert(), "cert-b", "\x02");
  testkit::KeyMachine machine;
  testkit::install_haitai_pkcs11(machine);
  // libkestra.so reads its machine layout from the environment.
  setenv("VOUCHER_ROOT", machine.root().c_str(), 1);
  setenv("VOUCHER_SYSTEM_DIR", machine.system_dir().c_str(), 1);
  setenv("VOUCHER_REGISTRY_ROOT", (machine.root() / "registry").c_str(), 1);

  // Bare module costs.
  print("bare: module load + C_Initialize + C_Finalize", measure(50, [] {
          // The loaded module is destroyed within each run, so every sample covers its teardown as
          // well as its load.
          platform::csp::Pkcs11Module::load(testkit::SoftHsmToken::module_path().string());
        }));
  Figures login{};
  {
    auto module = platform::csp::Pkcs11Module::load(testkit::SoftHsmToken::module_path().string());
    platform::csp::Pkcs11Session session(module, module->key_slots().front());
    // The guard is built and destroyed inside each run, so one sample is a login plus a logout.
    login = measure(50, [&] { platform::csp::LoginGuard guard(session, hsm.user_pin()); });
    print("bare: C_Login + C_Logout", login);
  }

  // The clock lambda captures `now` by reference, so moving `now` later moves the discovery's idea
  // of time.
  time_t now = 1'700'000'000;
  seal::keys::DiscoveryEnvironment environment{[&] { return now; },
                                               testkit::kWindowsSystemDirectory};
  // A fresh discovery object per run means nothing is reused; a wrong middleware kind aborts
  // instead of being timed.
  print("detection, cold (new record, HaiTai PKCS#11 found)", measure(50, [&] {
          seal::keys::MiddlewareDiscovery discovery(environment);
          discovery.DetectMiddleware();
          if (discovery.state().kind != seal::keys::MiddlewareKind::HaiTaiPkcs11) std::abort();
        }), 5000);

  seal::keys::MiddlewareDiscovery loaded(environment);
  loaded.DetectMiddleware();
  const int window_runs = 200000;
  // One sample of 200,000 calls is divided back per call, so median, mean and minimum are the same
  // number.
  Figures window = measure(1, [&] {
    for (int i = 0; i < window_runs; ++i) loaded.DetectMiddleware();
  });
  window.median_us /= window_runs;
  window.mean_us /= window_runs;
  window.min_us /= window_runs;
  print("detection inside the trust window (per call)", window, 10);
  print("detection after the window (serial re-read)", measure(50, [&] {
          // `now` grows on each run, so every one of the 50 calls lands outside the trust window
          // and re-reads.
          now += seal::keys::kMiddlewareTrustSeconds + 1;
          loaded.DetectMiddleware();
        }));

  // The whole measurement runs with stdout silenced, so Kestra's traces cost no terminal output
  // during timing.
  Figures listing = quietly([&] {
    return measure(30, [&] {
      char names[1024], serials[1024];
      // Any nonzero result from getKeyList aborts the run.
      if (getKeyList(names, serials, hsm.user_pin().c_str()) != 0) std::abort();
    });
  });
  print("getKeyList, two certificates", listing, 3000);
  // The listing logs in once; everything else it does is the difference.
  std::printf("getKeyList / bare login (medians): %.2f; fastest listing beyond the fastest login: "
              "%.0f us\n",
              listing.median_us / login.median_us, listing.min_us - login.min_us);
  double load = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    // Only the first field of /proc/loadavg is read; a failed read leaves 0.
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  std::printf("load average %.1f on %ld cores: on a busy machine compare ratios and minimums\n",
              load, sysconf(_SC_NPROCESSORS_ONLN));
  return 0;
}
