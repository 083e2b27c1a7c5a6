#pragma once
// One page connection: the host's side of the protocol in bridge/PROTOCOL.md.
//
// Two threads. The reader thread reads frames from the extension: it answers at once every
// message it can judge alone (oversized, not JSON, no type or id, an unknown type, a call the
// IVellum table refuses, a call before hello), hands dialog answers to the waiting dialog, and
// queues hello, calls and view actions. The control's thread (the one calling run()) takes
// the queue in order: hello (allow-list, first-use confirmation, then the control and
// "ready"), then calls one at a time. A call that arrives while a dialog waits stays queued.
// One writer with a mutex serves both threads. End of input cancels any waiting dialog and
// ends run() once the work in hand is done; calls still queued then are dropped (nobody is
// left to receive their answers).

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "bridge/host/control_area.h"
#include "bridge/host/dialogs.h"
#include "bridge/host/framing.h"
#include "bridge/host/host_control.h"
#include "bridge/host/member_calls.h"
#include "bridge/host/origins.h"

namespace bridge {

using json = nlohmann::json;

inline constexpr int kProtocolVersion = 1;
inline constexpr vellum::host::HRESULT E_ACCESSDENIED = static_cast<vellum::host::HRESULT>(0x80070005u);

struct SessionSettings {
  AllowList allow;
  std::filesystem::path confirmed_origins;
  // Makes the control once an origin has been let in.
  std::function<HostControl()> make_control;
};

class Session {
 public:
  Session(int in_fd, int out_fd, SessionSettings settings);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Serves the connection until input ends. Answers 0, or 1 when the origin was refused.
  int run();

 private:
  struct Hello {
    std::string origin;
    json version;
  };
  struct Call {
    json id;
    CheckedCall call;
  };
  struct ViewAction {
    json id;
    std::string action;
    double zoom = 1.0;
  };
  using Work = std::variant<Hello, Call, ViewAction>;

  void read_loop();
  void take(const std::string& body);
  void queue(Work work);
  std::optional<Work> next_work();

  bool open(const Hello& hello);
  void run_call(Call& call);
  void run_view(const ViewAction& action);

  void send(const json& message);
  void send_error(vellum::host::HRESULT hr, const std::string& description, const json* id = nullptr);
  void send_result_error(const json& id, vellum::host::HRESULT hr, const std::string& description);

  SessionSettings settings_;
  FrameWriter out_;
  int in_fd_;
  int stop_pipe_[2] = {-1, -1};
  DialogBroker dialogs_;
  ControlArea area_;

  std::mutex queue_mutex_;
  std::condition_variable queued_;
  std::deque<Work> work_;
  bool input_ended_ = false;
  bool hello_seen_ = false;  // reader thread only

  std::unique_ptr<HostUi> ui_;
  HostControl control_;
};

}  // namespace bridge
