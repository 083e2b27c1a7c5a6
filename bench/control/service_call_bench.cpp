// bench-control-service: the time of one e-voucher operation call on loopback after the control
// is bound, without and with the WSDL fetch, and of a whole SetEvoucherServiceUrl through the
// control's dispatch table. Prints median and 90th percentile per case and the WSDL fetch count,
// which must grow by one per binding and never per call.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "control/host/dispatch.h"
#include "control/service/ocx_web_service_handler.h"
#include "testkit/evoucher/evoucher_simulator.h"

namespace {

struct Figures {
  double median_us;
  double p90_us;
};

Figures measure(int runs, const std::function<void()>& operation) {
  std::vector<double> samples;
  samples.reserve(static_cast<size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    operation();
    samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples[samples.size() * 9 / 10]};
}

void print(const char* what, int runs, const Figures& f) {
  std::printf("%-52s runs %5d  median %9.1f us  p90 %9.1f us\n", what, runs, f.median_us, f.p90_us);
}

}  // namespace

int main() {
  testkit::evoucher::EvoucherData data = testkit::evoucher::load_default_dataset();
  data.esign_provider = "NONE";  // binding connects no signing server
  testkit::evoucher::EvoucherSimulator simulator(data);

  auto control = vellum::host::create_vellum();
  vellum::host::InvokeResult bound = control->call("SetEvoucherServiceUrl", {simulator.endpoint_url()});
  if (!bound.ok() || bound.value.as_i4() != 0) {
    std::fprintf(stderr, "binding failed: %s\n", control->call("GetLastErr").value.as_bstr().c_str());
    return 1;
  }
  vellum::service::OCXWebServiceHandler& service = control->object().context().service();
  const int fetches_after_binding = simulator.wsdl_fetches();

  constexpr int kWarmRuns = 2000;
  print("operation call after binding (getEStampProvider)", kWarmRuns,
        measure(kWarmRuns, [&] { service.getEStampProvider(); }));
  print("operation call after binding (getVoucherAndSign)", kWarmRuns, measure(kWarmRuns, [&] {
          service.getVoucherAndSign("110000", 2026, "5201", "MjAyNjAwMDAwMQ==\r\n");
        }));
  std::printf("WSDL fetches during %d calls: %d\n", 2 * kWarmRuns, simulator.wsdl_fetches() - fetches_after_binding);

  constexpr int kColdRuns = 300;
  print("new binding + first call (WSDL fetch included)", kColdRuns, measure(kColdRuns, [&] {
          auto fresh = vellum::service::GetOCXWebServiceHandler(true, simulator.wsdl_url());
          fresh->getEStampProvider();
        }));
  print("SetEvoucherServiceUrl through the dispatch table", kColdRuns, measure(kColdRuns, [&] {
          control->call("SetEvoucherServiceUrl", {simulator.endpoint_url()});
        }));
  std::printf("WSDL fetches in total: %d (bindings made: %d)\n", simulator.wsdl_fetches(), 2 * kColdRuns + 1);
  return 0;
}
