/*
 * Sends ICMP echo requests and waits for matching replies, and parses dotted IPv4 text.
 * open_echo_sender tries an unprivileged datagram ICMP socket first and a raw one second, setting
 * the TTL on each, and wraps the first that opens in SocketEchoSender. echo builds a request with
 * a per-sender sequence number, sends it, and reads packets until one from the same address with
 * the same sequence and payload (and identifier, on a raw socket) arrives or kEchoTimeout passes.
 * open_echo_sender_in_use uses the factory set by the innermost live ScopedEchoSenderFactory, or
 * the system sender when none is set.
 */
#include "platform/icmp/icmp_echo.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/error.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// RFC 1071 internet checksum.
uint16_t internet_checksum(const uint8_t* data, size_t length) {
  uint32_t sum = 0;
  // Sums big-endian 16-bit words; an odd last byte counts as the high byte of a word whose low
  // byte is zero.
  for (size_t i = 0; i + 1 < length; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  if (length % 2) sum += static_cast<uint32_t>(data[length - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

class SocketEchoSender : public EchoSender {
 public:
  SocketEchoSender(int fd, EchoSocket kind) : fd_(fd), kind_(kind) {}
  ~SocketEchoSender() override { ::close(fd_); }

  EchoResult echo(uint32_t address) override {
    // Pre-incremented, so the first request carries 1; the 16-bit counter wraps from 65535 to 0.
    const uint16_t sequence = ++sequence_;
    // Identifier: ours on a raw socket; the kernel puts the socket's own on an unprivileged one.
    const uint16_t identifier = static_cast<uint16_t>(::getpid());
    // The 8-byte ICMP header followed by the payload, zero-filled so the checksum field counts as
    // zero when summed.
    std::vector<uint8_t> request(8 + kEchoPayload.size(), 0);
    request[0] = ICMP_ECHO;
    request[4] = static_cast<uint8_t>(identifier >> 8);
    request[5] = static_cast<uint8_t>(identifier);
    request[6] = static_cast<uint8_t>(sequence >> 8);
    request[7] = static_cast<uint8_t>(sequence);
    std::memcpy(request.data() + 8, kEchoPayload.data(), kEchoPayload.size());
    const uint16_t checksum = internet_checksum(request.data(), request.size());
    request[2] = static_cast<uint8_t>(checksum >> 8);
    request[3] = static_cast<uint8_t>(checksum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    // Taken before sendto, so the reported time includes sending.
    const Clock::time_point start = Clock::now();
    if (::sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
      // Unroutable destinations answer nothing, as a silent host would.
      if (errno == ENETUNREACH || errno == EHOSTUNREACH || errno == ENETDOWN || errno == EHOSTDOWN || errno == EINVAL ||
          errno == EACCES || errno == EPERM) {
        // An empty result, the same one returned when the timeout passes without a reply.
        return {};
      }
      throw Error(ErrorKind::System, std::string("sending the echo request failed: ") + std::strerror(errno));
    }
    const Clock::time_point deadline = start + kEchoTimeout;
    // Raw sockets see the IP header and every ICMP packet of the machine (our own request on
    // loopback too): room for the largest IP header before the reply.
    std::vector<uint8_t> packet(60 + kEchoReplyBufferSize);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return {};
      pollfd p{fd_, POLLIN, 0};
      // The remaining time is truncated to whole milliseconds (5.7 becomes 5), so one more keeps
      // poll from waking just before the deadline.
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0)
        throw Error(ErrorKind::System, std::string("waiting for the echo reply failed: ") + std::strerror(errno));
      // A poll timeout loops back, and the deadline check above then returns.
      if (ready == 0) continue;
      sockaddr_in from{};
      socklen_t from_length = sizeof from;
      const ssize_t n =
          ::recvfrom(fd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&from), &from_length);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return {};  // an ICMP error queued for the socket: no reply
      }
      // Packets from any other address are skipped.
      if (from.sin_addr.s_addr != to.sin_addr.s_addr) continue;
      size_t offset = 0;
      if (kind_ == EchoSocket::Raw) {
        if (n < 20) continue;
        // The low four bits give the IP header length in 32-bit words: 0x45 gives 20 bytes, and at
        // most 60, which the buffer allows for.
        offset = static_cast<size_t>(packet[0] & 0x0F) * 4;
      }
      const size_t length = static_cast<size_t>(n);
      // Too short to hold the ICMP header and the full payload.
      if (length < offset + 8 + kEchoPayload.size()) continue;
      const uint8_t* icmp = packet.data() + offset;
      if (icmp[0] != ICMP_ECHOREPLY) continue;
      const uint16_t reply_sequence = static_cast<uint16_t>(icmp[6] << 8 | icmp[7]);
      const uint16_t reply_identifier = static_cast<uint16_t>(icmp[4] << 8 | icmp[5]);
      if (reply_sequence != sequence) continue;
      // On the unprivileged socket the kernel replaces the identifier, so it is compared only on a
      // raw socket.
      if (kind_ == EchoSocket::Raw && reply_identifier != identifier) continue;
      if (std::memcmp(icmp + 8, kEchoPayload.data(), kEchoPayload.size()) != 0) continue;
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      return {true, static_cast<uint32_t>(elapsed.count())};
    }
  }

 private:
  int fd_;
  EchoSocket kind_;
  uint16_t sequence_ = 0;
};

// On failure appends a reason ending in "; " to why and returns -1; the socket is closed if
// setting the TTL fails.
int open_socket(int type, std::string* why) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    *why += std::string(type == SOCK_DGRAM ? "unprivileged ICMP socket: " : "raw ICMP socket: ") +
            std::strerror(errno) + "; ";
    return -1;
  }
  const int ttl = kEchoTimeToLive;
  if (::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) {
    *why += std::string("setting the time to live: ") + std::strerror(errno) + "; ";
    ::close(fd);
    return -1;
  }
  return fd;
}

std::unique_ptr<EchoSender> system_sender() { return open_echo_sender(nullptr); }

// Null means the system sender is used.
std::atomic<EchoSenderFactory> installed_factory{nullptr};

}  // namespace

std::optional<uint32_t> parse_dotted_ipv4(std::string_view text) {
  uint32_t address = 0;
  size_t position = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (position >= text.size() || text[position] != '.') return std::nullopt;
      ++position;
    }
    const char* begin = text.data() + position;
    const char* end = text.data() + text.size();
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, 10);
    if (ec != std::errc() || ptr == begin || ptr - begin > 3 || value > 255) return std::nullopt;
    // Each part shifts the earlier ones up a byte, so the first part ends in the high byte.
    address = address << 8 | value;
    position = static_cast<size_t>(ptr - text.data());
  }
  if (position != text.size()) return std::nullopt;
  return address;
}

std::unique_ptr<EchoSender> open_echo_sender() { return open_echo_sender(nullptr); }

std::unique_ptr<EchoSender> open_echo_sender(EchoSocket* opened) {
  std::string why;
  for (const auto& [type, kind] :
       {std::pair{SOCK_DGRAM, EchoSocket::Unprivileged}, std::pair{SOCK_RAW, EchoSocket::Raw}}) {
    const int fd = open_socket(type, &why);
    if (fd < 0) continue;
    if (opened) *opened = kind;
    return std::make_unique<SocketEchoSender>(fd, kind);
  }
  // Both attempts failed and each appended "; ", so this drops the last separator.
  why.resize(why.size() - 2);
  throw Error(ErrorKind::System, "not reachable: this process may not send ICMP echo (" + why + ")");
}

std::unique_ptr<EchoSender> open_echo_sender_in_use() {
  const EchoSenderFactory factory = installed_factory.load();
  return factory ? factory() : system_sender();
}

// exchange installs the new factory and keeps the old one, which the destructor puts back, so
// nested scopes restore in reverse order.
ScopedEchoSenderFactory::ScopedEchoSenderFactory(EchoSenderFactory factory)
    : previous_(installed_factory.exchange(factory)) {}

ScopedEchoSenderFactory::~ScopedEchoSenderFactory() { installed_factory.store(previous_); }

}  // namespace platform
