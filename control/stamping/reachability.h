#pragma once
// Reachability of the seal server: the first dotted IPv4 address of an address (getUrlIp) and
// one ICMP echo to it (Tping, IsiPConnection) through the platform's echo layer.

#include <memory>
#include <string>

#include "platform/icmp/icmp_echo.h"

namespace vellum::stamping {

// The first match of "\d+\.\d+\.\d+\.\d+" in `url`, or "" (a host name gives "").
std::string getUrlIp(const std::string& url);

// The reachability checker: creating it opens the echo layer's socket.
class Tping {
 public:
  Tping();
  // One echo to `ip`. `info`: "连通" or "不连通", a blank, `ip`, "  time= " and the round trip
  // in milliseconds; "Can not find host!" when `ip` is no dotted IPv4 address or the echo
  // fails; the echo layer's reason when this process may not send echoes. Nothing is tested
  // (and nothing set) for an empty `ip`.
  void pinghost(const std::string& ip, std::string& info, bool& IsConnectedOk);

 private:
  std::unique_ptr<platform::EchoSender> sender_;
  std::string open_failure_;
};

// One checker, one echo: true when `ip` answered. An empty `ip` is not reachable.
bool IsiPConnection(const std::string& ip);

}  // namespace vellum::stamping
