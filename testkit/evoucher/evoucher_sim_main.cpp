// evoucher-sim: the e-voucher service simulator as a process.
//   evoucher-sim [--port N] [--data DIR]
// Prints the WSDL address on standard output, then serves until standard input closes. The
// template designer's model page serves the payment voucher's plies as vmId 1, pageNo 1 to 3.

#include <cstdlib>
#include <iostream>
#include <string>

#include "testkit/evoucher/evoucher_simulator.h"
#include "testkit/report/report_samples.h"

int main(int argc, char** argv) {
  int port = 0;
  std::filesystem::path data = testkit::evoucher::default_dataset_directory();
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (option == "--data" && i + 1 < argc) {
      data = argv[++i];
    } else {
      std::cerr << "usage: evoucher-sim [--port N] [--data DIR]\n";
      return 2;
    }
  }
  try {
    testkit::evoucher::EvoucherSimulator simulator(testkit::evoucher::load_dataset(data), port);
    for (int ply = 0; ply < 3; ++ply)
      simulator.templates().put("1", std::to_string(ply + 1), testkit::payment_voucher_template(ply));
    std::cout << simulator.wsdl_url() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
  } catch (const std::exception& error) {
    std::cerr << "evoucher-sim: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
