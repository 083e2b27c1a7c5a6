/*
 * Finds the first dotted IPv4 text in an address and sends one ICMP echo to it. A checker opens
 * its echo sender once, when it is made. If that fails, it keeps the failure text so that pinghost
 * can report it.
 */
#include "control/stamping/reachability.h"

#include <regex>

#include "platform/base/error.h"

namespace vellum::stamping {

std::string getUrlIp(const std::string& url) {
  static const std::regex dotted(R"(\d+\.\d+\.\d+\.\d+)");
  std::smatch match;
  return std::regex_search(url, match, dotted) ? match.str() : std::string();
}

Tping::Tping() {
  try {
    sender_ = platform::open_echo_sender_in_use();
  } catch (const platform::Error& e) {
    open_failure_ = e.what();
  }
}

void Tping::pinghost(const std::string& ip, std::string& info, bool& IsConnectedOk) {
  // An empty address returns before anything is assigned, so `info` and the flag keep the caller's
  // values.
  if (ip.empty()) return;
  IsConnectedOk = false;
  if (!sender_) {
    info = open_failure_;
    return;
  }
  try {
    const std::optional<uint32_t> address = platform::parse_dotted_ipv4(ip);
    if (!address) throw platform::Error(platform::ErrorKind::Argument, ip + " is no dotted IPv4 address");
    const platform::EchoResult reply = sender_->echo(*address);
    IsConnectedOk = reply.answered;
    // round_trip_ms is printed even when no answer came.
    info =
        std::string(reply.answered ? "连通" : "不连通") + " " + ip + "  time= " + std::to_string(reply.round_trip_ms);
  } catch (const platform::Error&) {
    // Lands here both for a text that does not parse as dotted IPv4 and for an echo that raised.
    info = "Can not find host!";
    IsConnectedOk = false;
  }
}

bool IsiPConnection(const std::string& ip) {
  Tping checker;
  std::string info;
  bool connected = false;
  checker.pinghost(ip, info, connected);
  return connected;
}

}  // namespace vellum::stamping
