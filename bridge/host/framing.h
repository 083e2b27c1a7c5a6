#pragma once
// Native messaging frames on a pair of file descriptors: a 4-byte length in the machine's own
// byte order, then that many bytes of UTF-8 JSON. Both directions are capped at 1 MiB.
//
// FrameReader hands out one frame at a time. A frame whose declared length is over the cap is
// read through and dropped (the stream stays in step) and reported as TooLarge, so the host can
// answer with an error and go on. End is a clean end of input between frames; Truncated is an
// end of input inside a frame (the sender went away mid-message).
//
// FrameWriter writes whole frames under a mutex, so several threads may send. A body over the
// cap is refused (callers split pictures into chunks); a write to a closed peer reports false.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace bridge {

inline constexpr std::size_t kMaxMessageBytes = 1024 * 1024;

enum class FrameStatus { Message, End, TooLarge, Truncated };

struct Frame {
  FrameStatus status = FrameStatus::End;
  std::string body;               // the message (Message only)
  std::uint32_t declared = 0;     // the length the header gave
};

class FrameReader {
 public:
  // stop_fd (optional): when it becomes readable (a pipe written to or closed), next() answers
  // End at once, so the thread reading can be ended while input is still open.
  explicit FrameReader(int fd, int stop_fd = -1, std::size_t limit = kMaxMessageBytes)
      : fd_(fd), stop_fd_(stop_fd), limit_(limit) {}
  Frame next();

 private:
  // Reads exactly n bytes into out (nullptr: discards them); answers the bytes actually read.
  std::size_t read_fully(char* out, std::size_t n);

  // Waits until input is readable; false when stop_fd fired.
  bool wait_readable();

  int fd_;
  int stop_fd_;
  std::size_t limit_;
  bool stopped_ = false;
};

class FrameWriter {
 public:
  explicit FrameWriter(int fd, std::size_t limit = kMaxMessageBytes) : fd_(fd), limit_(limit) {}
  // Writes one frame. Throws platform::Error(Limit) for a body over the cap; answers false
  // once the peer has gone (every later write answers false without writing).
  bool write(std::string_view body);

 private:
  std::mutex mutex_;
  int fd_;
  std::size_t limit_;
  bool broken_ = false;
};

// The frame bytes of a body (header and body), for tests and tools.
std::string encode_frame(std::string_view body);

}  // namespace bridge
