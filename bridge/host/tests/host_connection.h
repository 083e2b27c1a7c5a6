#pragma once
// A Session on its own thread with the extension's end of its pipes, and a fixture that makes
// sessions over the real control, for tests that drive the host the way the extension does.

#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "bridge/host/session.h"
#include "testkit/core/scoped_machine.h"
#include "testkit/core/temp_dir.h"

namespace bridge::host_test {

inline constexpr const char* kOrigin = "https://clerk.example";

// A Session on its own thread, and the extension's end of its pipes.
class Connection {
 public:
  explicit Connection(SessionSettings settings) {
    EXPECT_EQ(::pipe(to_host_), 0);
    EXPECT_EQ(::pipe(from_host_), 0);
    reader_.emplace(from_host_[0]);
    session_ = std::make_unique<Session>(to_host_[0], from_host_[1], std::move(settings));
    thread_ = std::thread([this] { status_ = session_->run(); });
  }
  ~Connection() {
    finish();
    for (int fd : {to_host_[0], from_host_[0], from_host_[1]}) ::close(fd);
  }

  void send(const json& message) { send_raw(message.dump()); }
  void send_raw(const std::string& body) {
    std::string frame = encode_frame(body);
    ASSERT_EQ(::write(to_host_[1], frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  }
  // The next message that is not a message box; boxes are answered OK and their texts kept.
  json receive_past_boxes(std::vector<std::string>& boxes) {
    for (;;) {
      json m = receive();
      if (m["type"] != "dialog" || m["kind"] != "message_box") return m;
      boxes.push_back(m["request"]["text"]);
      send({{"type", "dialog_answer"}, {"id", m["id"]}, {"answer", {{"button", 1}}}});
    }
  }
  json receive() {
    Frame frame = reader_->next();
    EXPECT_EQ(frame.status, FrameStatus::Message);
    return frame.status == FrameStatus::Message ? json::parse(frame.body) : json();
  }
  // Ends input and waits for the session; answers run()'s status.
  int finish() {
    if (to_host_[1] >= 0) ::close(to_host_[1]);
    to_host_[1] = -1;
    if (thread_.joinable()) thread_.join();
    return status_;
  }

 private:
  int to_host_[2] = {-1, -1};
  int from_host_[2] = {-1, -1};
  std::unique_ptr<Session> session_;
  std::thread thread_;
  std::optional<FrameReader> reader_;
  int status_ = -1;
};

class SessionTest : public ::testing::Test {
 protected:
  SessionSettings settings(const std::string& allowed = kOrigin) {
    SessionSettings s;
    s.allow.add_text(allowed);
    s.confirmed_origins = dir_ / "confirmed-origins";
    s.make_control = [this] {
      ++controls_made_;
      HostPaths paths{dir_ / "etc", dir_ / "config", dir_ / "data"};
      return make_host_control(paths);
    };
    return s;
  }
  std::unique_ptr<Connection> connect(SessionSettings s) {
    return std::make_unique<Connection>(std::move(s));
  }
  // hello, the first-use confirmation answered `answer` when it comes, and the host's reply.
  json hello(Connection& c, const json& first_use_answer = {{"allow", true}}) {
    c.send({{"type", "hello"}, {"origin", kOrigin}, {"version", 1}});
    json m = c.receive();
    if (m["type"] == "dialog") {
      EXPECT_EQ(m["kind"], "confirm_origin");
      EXPECT_EQ(m["request"]["action"], "first-use");
      EXPECT_EQ(m["request"]["origin"], kOrigin);
      c.send({{"type", "dialog_answer"}, {"id", m["id"]}, {"answer", first_use_answer}});
      m = c.receive();
    }
    return m;
  }

  testkit::ScopedMachine machine_;
  testkit::TempDir dir_;
  std::atomic<int> controls_made_{0};
};

}  // namespace bridge::host_test
