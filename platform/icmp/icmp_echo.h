#pragma once
// ICMP echo ("ping") of one IPv4 address, the reachability test of the seal server.
//
// One request carries the fixed payload below with time to live 64 and waits at most 1500 ms for
// the matching reply. The socket is Linux's unprivileged ICMP socket (SOCK_DGRAM, IPPROTO_ICMP,
// allowed when the process's group is inside net.ipv4.ping_group_range); when that is refused
// the layer falls back to a raw ICMP socket (needs CAP_NET_RAW). When neither is allowed,
// opening throws platform::Error(System) whose message says the address cannot be tested
// ("not reachable: ...").
//
// A destination that the kernel cannot route to (network or host unreachable) or that does
// not answer in time counts as no reply, not as an error.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace platform {

// The echo payload: the first 20 bytes of the UTF-16LE text "Test Net – Sos Admin".
inline constexpr std::array<uint8_t, 20> kEchoPayload = {'T', 0, 'e', 0, 's', 0, 't', 0, ' ',  0,
                                                         'N', 0, 'e', 0, 't', 0, ' ', 0, 0x13, 0x20};
inline constexpr int kEchoTimeToLive = 64;
// Reply buffer of one echo: 28 bytes of reply header plus 40 bytes of reply data.
inline constexpr size_t kEchoReplyBufferSize = 68;
inline constexpr std::chrono::milliseconds kEchoTimeout{1500};

// Which socket the layer opened.
enum class EchoSocket { Unprivileged, Raw };

struct EchoResult {
  bool answered = false;       // exactly one matching reply came back in time
  uint32_t round_trip_ms = 0;  // of the reply; 0 without one
};

// Sends echoes; one object = one socket. Not thread-safe.
class EchoSender {
 public:
  virtual ~EchoSender() = default;
  // One request to `address` (host byte order) and the wait for its reply.
  virtual EchoResult echo(uint32_t address) = 0;
};

// The dotted IPv4 address: four decimal parts of one to three digits, each 0..255, nothing
// else, in host byte order; nullopt for anything else ("999.1.1.1", "", host names).
std::optional<uint32_t> parse_dotted_ipv4(std::string_view text);

// The system's echo sender (unprivileged socket, else raw). Throws Error(System) when neither
// socket can be opened.
std::unique_ptr<EchoSender> open_echo_sender();
// The same, telling which socket was opened.
std::unique_ptr<EchoSender> open_echo_sender(EchoSocket* opened);

// Where open_echo_sender_in_use() gets its senders; tests install a scripted one.
using EchoSenderFactory = std::unique_ptr<EchoSender> (*)();
// The sender of the installed factory (the system's when none is installed).
std::unique_ptr<EchoSender> open_echo_sender_in_use();
// Installs a factory for the life of the object, the earlier one comes back afterwards.
class ScopedEchoSenderFactory {
 public:
  explicit ScopedEchoSenderFactory(EchoSenderFactory factory);
  ~ScopedEchoSenderFactory();
  ScopedEchoSenderFactory(const ScopedEchoSenderFactory&) = delete;
  ScopedEchoSenderFactory& operator=(const ScopedEchoSenderFactory&) = delete;

 private:
  EchoSenderFactory previous_;
};

}  // namespace platform
