/*
 * Reads and writes length-prefixed frames on raw descriptors. FrameReader::next reads the 4-byte
 * header and then the body through read_fully, which loops over read() and asks wait_readable
 * before each read. A short count from read_fully is how end of input or a stop shows up.
 * FrameWriter::write sends header and body with one writev loop under the mutex and marks the
 * writer broken on the first failed write.
 */
#include "bridge/host/framing.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/base/error.h"

namespace bridge {

bool FrameReader::wait_readable() {
  if (stopped_) return false;
  if (stop_fd_ < 0) return true;
  pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
  while (::poll(fds, 2, -1) < 0) {
    if (errno != EINTR) return true;  // let read() report the problem
  }
  // Any event on the stop descriptor, hang-up included, sets stopped_, which is never cleared, so
  // every later read stops at once.
  if (fds[1].revents != 0) stopped_ = true;
  return !stopped_;
}

std::size_t FrameReader::read_fully(char* out, std::size_t n) {
  char scratch[64 * 1024];
  std::size_t done = 0;
  while (done < n) {
    if (!wait_readable()) break;
    // With out null the bytes go to a 64 KiB scratch buffer, at most its size per read, so an
    // oversized frame is skipped without allocating its length.
    char* target = out ? out + done : scratch;
    std::size_t want = out ? n - done : std::min(n - done, sizeof scratch);
    ssize_t got = ::read(fd_, target, want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

Frame FrameReader::next() {
  Frame frame;
  char header[4];
  std::size_t got = read_fully(header, sizeof header);
  // Frame's default status is already End, so the empty frame is returned unchanged.
  if (got == 0) return frame;  // End
  if (got < sizeof header) {
    frame.status = FrameStatus::Truncated;
    return frame;
  }
  std::memcpy(&frame.declared, header, sizeof header);
  if (frame.declared > limit_) {
    // Example: with a 1 MiB limit and a header of 2 MiB, all 2 MiB are read and dropped so the
    // next header lines up; if input ends first the frame is Truncated.
    frame.status = read_fully(nullptr, frame.declared) == frame.declared ? FrameStatus::TooLarge
                                                                           : FrameStatus::Truncated;
    return frame;
  }
  frame.body.resize(frame.declared);
  if (read_fully(frame.body.data(), frame.declared) < frame.declared) {
    frame.body.clear();
    frame.status = FrameStatus::Truncated;
    return frame;
  }
  frame.status = FrameStatus::Message;
  return frame;
}

bool FrameWriter::write(std::string_view body) {
  if (body.size() > limit_) {
    throw platform::Error(platform::ErrorKind::Limit, "a message of " + std::to_string(body.size()) +
                                                          " bytes is over the " + std::to_string(limit_) +
                                                          "-byte limit");
  }
  std::lock_guard lock(mutex_);
  if (broken_) return false;
  const auto length = static_cast<std::uint32_t>(body.size());
  char header[4];
  std::memcpy(header, &length, sizeof header);
  iovec parts[2] = {{header, sizeof header}, {const_cast<char*>(body.data()), body.size()}};
  std::size_t remaining = sizeof header + body.size();
  int first = 0;
  while (remaining > 0) {
    ssize_t written = ::writev(fd_, parts + first, 2 - first);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      broken_ = true;
      return false;
    }
    remaining -= static_cast<std::size_t>(written);
    auto done = static_cast<std::size_t>(written);
    // Skips parts written in full and trims the partly written one. Example: a 4-byte header and a
    // 10-byte body, writev returns 6, so first becomes 1 and the body part starts 2 bytes in with
    // 8 left.
    while (first < 2 && done >= parts[first].iov_len) {
      done -= parts[first].iov_len;
      ++first;
    }
    if (first < 2) {
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + done;
      parts[first].iov_len -= done;
    }
  }
  return true;
}

std::string encode_frame(std::string_view body) {
  const auto length = static_cast<std::uint32_t>(body.size());
  std::string out(sizeof length, '\0');
  std::memcpy(out.data(), &length, sizeof length);
  out.append(body);
  return out;
}

}  // namespace bridge
