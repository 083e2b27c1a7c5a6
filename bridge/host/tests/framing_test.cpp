/*
 * Tests the host's length-prefixed framing, where each frame is a 4-byte native-endian length
 * followed by the body. FrameReader takes an input descriptor, an optional stop descriptor and a
 * size limit, and each next() call yields Message, TooLarge, Truncated or End. FrameWriter throws
 * for bodies over its limit and returns false once the reading end is gone.
 */
#include "bridge/host/framing.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "testkit/core/temp_dir.h"

namespace bridge {
namespace {

// Raw length prefix in host byte order, used to build streams whose body is shorter than declared.
// On a little-endian machine header(5) is the bytes 05 00 00 00.
std::string header(uint32_t length) {
  std::string out(4, '\0');
  std::memcpy(out.data(), &length, 4);
  return out;
}

// Reads every frame of `stream` (limit 16 bytes) and describes each: "M:<body>", "L<len>", "T", "E".
std::vector<std::string> frames_of(const std::string& stream) {
  testkit::TempDir dir;
  { std::ofstream(dir / "in", std::ios::binary) << stream; }
  int fd = ::open((dir / "in").c_str(), O_RDONLY);
  // -1 means no stop descriptor; 16 is the size limit.
  FrameReader reader(fd, -1, 16);
  std::vector<std::string> seen;
  for (;;) {
    Frame f = reader.next();
    if (f.status == FrameStatus::Message) seen.push_back("M:" + f.body);
    if (f.status == FrameStatus::TooLarge) seen.push_back("L" + std::to_string(f.declared));
    if (f.status == FrameStatus::Truncated) seen.push_back("T");
    if (f.status == FrameStatus::End) seen.push_back("E");
    // TooLarge does not end the loop: the reader skips the declared body and reads on. The
    // over-the-limit case shows this as L17 followed by M:ok, and an oversized body shorter than
    // declared gives T instead.
    if (f.status == FrameStatus::End || f.status == FrameStatus::Truncated) break;
  }
  ::close(fd);
  return seen;
}

TEST(Framing, ReaderSplitsFramesAndKeepsInStepAfterAnOversizedOne) {
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> expected;
  } cases[] = {
      {"empty input", "", {"E"}},
      {"one frame", encode_frame("{}"), {"M:{}", "E"}},
      {"empty body", encode_frame(""), {"M:", "E"}},
      {"exactly the limit", encode_frame(std::string(16, 'a')), {"M:" + std::string(16, 'a'), "E"}},
      {"over the limit, then a good one", encode_frame(std::string(17, 'b')) + encode_frame("ok"),
       {"L17", "M:ok", "E"}},
      {"header cut short", std::string("\x02\x00", 2), {"T"}},
      {"body cut short", header(5) + "abc", {"T"}},
      {"oversized body cut short", header(40) + "abc", {"T"}},
      {"two frames", encode_frame("a") + encode_frame("bc"), {"M:a", "M:bc", "E"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frames_of(c.stream), c.expected);
  }
}

TEST(Framing, WriterWritesNativeEndianFramesRefusesOversizedBodiesAndNoticesAClosedPeer) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  FrameWriter writer(p[1], 16);
  EXPECT_TRUE(writer.write("{\"a\":1}"));
  // An oversized body throws and writes nothing, so the read below sees only the first frame.
  EXPECT_THROW(writer.write(std::string(17, 'x')), platform::Error);
  char buffer[64] = {};
  ssize_t got = ::read(p[0], buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), encode_frame("{\"a\":1}"));
  ::close(p[0]);
  // Ignoring SIGPIPE lets a write to a pipe with no reader fail with an error instead of ending
  // the test process.
  std::signal(SIGPIPE, SIG_IGN);
  EXPECT_FALSE(writer.write("x"));
  // A second write after the failure also returns false.
  EXPECT_FALSE(writer.write("y"));
  ::close(p[1]);
}

TEST(Framing, AStopDescriptorEndsAReaderWaitingForInput) {
  int input[2], stop[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::pipe(stop), 0);
  FrameStatus status = FrameStatus::Message;
  std::thread reading([&] { status = FrameReader(input[0], stop[0]).next().status; });
  // One byte on the stop pipe wakes the reader, which is still waiting on an input pipe that never
  // receives anything.
  ASSERT_EQ(::write(stop[1], "x", 1), 1);
  reading.join();
  EXPECT_EQ(status, FrameStatus::End);
  for (int fd : {input[0], input[1], stop[0], stop[1]}) ::close(fd);
}

}  // namespace
}  // namespace bridge
