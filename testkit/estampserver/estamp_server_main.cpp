// estamp-server-sim: the EStamp component's seal server as a process, for the demo and manual
// tests. It holds the demonstration seal "ZK-SEAL-01" (a demo-PKI certificate named
// "演示财政局财务专用章") and trusts the demo seal issuer.
//
//   estamp-server-sim [--port N]      (the sample data set names port 8091)
//
// Prints "seal server: <address>" once it listens and serves until its standard input closes.

#include <iostream>
#include <string>

#include "testkit/estampserver/estamp_server_simulator.h"
#include "testkit/pki/demo_pki.h"

int main(int argc, char** argv) {
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = std::stoi(argv[++i]);
    } else {
      std::cerr << "usage: estamp-server-sim [--port N]\n";
      return 2;
    }
  }
  try {
    testkit::DemoPki pki;
    testkit::EStampServerSimulator server(port);
    server.add_seal("ZK-SEAL-01", pki.user("演示财政局财务专用章"));
    server.trust(pki.seal_issuer().certificate);
    std::cout << "seal server: " << server.url() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {}
  } catch (const std::exception& e) {
    std::cerr << "estamp-server-sim: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
