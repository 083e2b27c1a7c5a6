#pragma once
// A dialog broker whose messages go down a pipe to a thread that stands in for the extension's
// window: the thread reads what the host writes and answers through the broker, as the worker
// would.

#include <unistd.h>

#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "bridge/host/dialogs.h"

namespace bridge {

class WindowStub {
 public:
  // `window` runs on the stand-in's thread until the host's side of the pipe is closed.
  using Window = std::function<void(FrameReader& from_host, DialogBroker& broker)>;

  explicit WindowStub(Window window) {
    EXPECT_EQ(::pipe(pipe_), 0);
    writer_ = std::make_unique<FrameWriter>(pipe_[1]);
    broker_ = std::make_unique<DialogBroker>(*writer_);
    thread_ = std::thread([this, window = std::move(window)] {
      FrameReader reader(pipe_[0]);
      window(reader, *broker_);
    });
  }
  ~WindowStub() {
    ::close(pipe_[1]);
    thread_.join();
    ::close(pipe_[0]);
  }
  WindowStub(const WindowStub&) = delete;
  WindowStub& operator=(const WindowStub&) = delete;

  DialogBroker& broker() { return *broker_; }

 private:
  int pipe_[2] = {-1, -1};
  std::unique_ptr<FrameWriter> writer_;
  std::unique_ptr<DialogBroker> broker_;
  std::thread thread_;
};

}  // namespace bridge
