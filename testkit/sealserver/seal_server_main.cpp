// seal-server-sim: the simulated seal server as a process, for the demo and manual tests.
//
//   seal-server-sim [--port N] [--tls CERT.pem KEY.pem] [--time "YYYY-MM-DD HH:MM:SS"]
//                   [--reject-stamp MESSAGE] [--reject-sign MESSAGE]
//
// Prints "verify address: <address>" once it listens, then one line per request
// ("<page> <body>"), and serves until its standard input is closed.

#include <iostream>
#include <mutex>
#include <string>

#include "testkit/sealserver/seal_server_simulator.h"

int main(int argc, char** argv) {
  testkit::SealServerOptions options;
  std::string reject_stamp;
  std::string reject_sign;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--port" && has_value) {
      options.port = std::stoi(argv[++i]);
    } else if (arg == "--tls" && i + 2 < argc) {
      options.tls = testkit::TlsIdentity{argv[i + 1], argv[i + 2]};
      i += 2;
    } else if (arg == "--time" && has_value) {
      options.server_time = argv[++i];
    } else if (arg == "--reject-stamp" && has_value) {
      reject_stamp = argv[++i];
    } else if (arg == "--reject-sign" && has_value) {
      reject_sign = argv[++i];
    } else {
      std::cerr << "usage: seal-server-sim [--port N] [--tls CERT.pem KEY.pem] [--time TEXT]"
                   " [--reject-stamp MESSAGE] [--reject-sign MESSAGE]\n";
      return 2;
    }
  }
  options.on_request = [](const testkit::SealServerRequest& request) {
    std::cout << request.page << ' ' << request.body << std::endl;
  };
  try {
    testkit::SealServerSimulator server(options);
    if (!reject_stamp.empty()) {
      server.set_default_reply("verifyStamp.jsp", testkit::SealServerSimulator::failure_reply("1", reject_stamp));
    }
    if (!reject_sign.empty()) {
      server.set_default_reply("verifySign.jsp", testkit::SealServerSimulator::failure_reply("1", reject_sign));
    }
    std::cout << "verify address: " << server.verify_address() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
  } catch (const std::exception& e) {
    std::cerr << "seal-server-sim: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
