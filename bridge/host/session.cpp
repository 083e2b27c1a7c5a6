/*
 * Runs one page connection on two threads. read_loop, on a thread that run() starts, parses each
 * frame in take(): it answers malformed or premature messages at once, routes dialog answers and
 * requests to the DialogBroker, and pushes hello, calls and view actions onto a deque guarded by
 * queue_mutex_. run(), on the calling thread, pops that deque through next_work(), opens the
 * control on hello and executes calls and view actions one at a time, each answered with a result
 * or an error. The stop pipe lets run() end the reader's wait, and input_ended_ ends next_work().
 */
#include "bridge/host/session.h"

#include <iostream>
#include <thread>
#include <unistd.h>

#include "bridge/host/guarded_members.h"
#include "control/host/common_names.h"
#include "platform/ui/ui.h"

namespace bridge {

namespace hr = vellum::host;

namespace {

constexpr hr::HRESULT E_INVALIDARG = hr::E_INVALIDARG;

// The error object that every error, failed result and refusal carries: the HRESULT and its text.
json error_body(hr::HRESULT code, const std::string& description) {
  return json{{"hresult", code}, {"description", description}};
}

// Events of the control, sent to the page as they fire.
class EventForwarder : public hr::IVellumEvents {
 public:
  // send_ is the session's own send, so events leave through the same writer and size cap as
  // answers.
  explicit EventForwarder(std::function<void(const json&)> send) : send_(std::move(send)) {}
  void OnActivate() override { fire("OnActivate"); }
  void OnClick() override { fire("OnClick"); }
  void OnCreate() override { fire("OnCreate"); }
  void OnDblClick() override { fire("OnDblClick"); }
  void OnDestroy() override { fire("OnDestroy"); }
  void OnDeactivate() override { fire("OnDeactivate"); }
  // The key code goes out as the only argument; the reference is only read, so the page cannot
  // change the key.
  void OnKeyPress(int16_t& Key) override { fire("OnKeyPress", json::array({Key})); }
  void OnMouseEnter() override { fire("OnMouseEnter"); }
  void OnMouseLeave() override { fire("OnMouseLeave"); }
  void OnPaint() override { fire("OnPaint"); }

 private:
  // Every event is a message of type "event" with its name and an args array, empty unless one is
  // given.
  void fire(const char* name, json args = json::array()) {
    send_(json{{"type", "event"}, {"name", name}, {"args", std::move(args)}});
  }
  std::function<void(const json&)> send_;
};

// A message id: an integer or a string, as the extension numbers its requests.
bool valid_id(const json& message) {
  auto id = message.find("id");
  return id != message.end() && (id->is_number_integer() || id->is_string());
}

}  // namespace

// dialogs_ and area_ take out_, which works because out_ is declared, and so built, before them.
Session::Session(int in_fd, int out_fd, SessionSettings settings)
    : settings_(std::move(settings)), out_(out_fd), in_fd_(in_fd), dialogs_(out_), area_(out_) {
  // The read end goes to the reader's FrameReader, so a byte written here by run() ends the
  // reader's wait for input.
  if (::pipe(stop_pipe_) != 0) throw platform::Error(platform::ErrorKind::System, "cannot make a pipe");
}

Session::~Session() {
  // Only ends that pipe() opened are closed; both start at -1.
  for (int fd : stop_pipe_) {
    if (fd >= 0) ::close(fd);
  }
}

void Session::send(const json& message) {
  try {
    // The replace handler puts U+FFFD in place of invalid UTF-8 instead of throwing, so only a
    // write failure is caught below.
    out_.write(message.dump(-1, ' ', false, json::error_handler_t::replace));
  } catch (const std::exception& e) {
    // Only an answer over the cap gets here (a member's result of more than 1 MiB).
    if (message.contains("id")) {
      // Goes through send_result_error, which writes directly, so this does not recurse into send;
      // a message without an id (an event or an error) is dropped when its write fails.
      send_result_error(message["id"], E_INVALIDARG, std::string("the answer is too large to send: ") + e.what());
    }
  }
}

void Session::send_error(hr::HRESULT code, const std::string& description, const json* id) {
  json message{{"type", "error"}, {"error", error_body(code, description)}};
  // The id is echoed, when there is one, so the page can match the error to its request.
  if (id) message["id"] = *id;
  send(message);
}

void Session::send_result_error(const json& id, hr::HRESULT code, const std::string& description) {
  out_.write(json{{"type", "result"}, {"id", id}, {"error", error_body(code, description)}}.dump(
      -1, ' ', false, json::error_handler_t::replace));
}

// ---- reader thread ----

void Session::read_loop() {
  // Watches the stop pipe as well as the input, so run() can end this loop.
  FrameReader reader(in_fd_, stop_pipe_[0]);
  for (;;) {
    Frame frame = reader.next();
    if (frame.status == FrameStatus::End || frame.status == FrameStatus::Truncated) break;
    // The oversized frame is dropped and reading goes on; the report quotes the size the frame
    // declared.
    if (frame.status == FrameStatus::TooLarge) {
      send_error(E_INVALIDARG, "a message of " + std::to_string(frame.declared) + " bytes is over the " +
                                   std::to_string(kMaxMessageBytes) + "-byte limit; it was dropped");
      continue;
    }
    take(frame.body);
    wipe(frame.body);  // a dialog answer may have carried a PIN
  }
  // Closing the broker first releases a dialog still waiting on the control's thread, so run() can
  // reach next_work() and see the end.
  dialogs_.close();
  std::lock_guard lock(queue_mutex_);
  // Set under the lock and signalled, so next_work() wakes and returns nothing.
  input_ended_ = true;
  queued_.notify_all();
}

void Session::take(const std::string& body) {
  // Parsing without exceptions gives a discarded value for text that is not JSON.
  json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) return send_error(E_INVALIDARG, "the message is not JSON");
  if (!message.is_object()) return send_error(E_INVALIDARG, "the message is not a JSON object");
  auto type_field = message.find("type");
  if (type_field == message.end() || !type_field->is_string()) {
    return send_error(E_INVALIDARG, "the message has no type");
  }
  const std::string type = *type_field;
  // Taken before the type is judged, so every error below can echo the id.
  const json* id = message.contains("id") ? &message["id"] : nullptr;

  if (type == "hello") {
    auto origin = message.find("origin");
    // A second hello is refused; hello_seen_ is read and written only on this thread, so it needs
    // no lock.
    if (hello_seen_) return send_error(E_INVALIDARG, "hello was already received");
    if (origin == message.end() || !origin->is_string()) return send_error(E_INVALIDARG, "hello has no origin");
    hello_seen_ = true;
    // A missing version becomes null, which open() then refuses as not equal to kProtocolVersion.
    return queue(Hello{*origin, message.value("version", json())});
  }
  if (type == "dialog_answer") {
    auto answer = message.find("answer");
    if (!id || !id->is_number_integer() || answer == message.end() || !answer->is_object()) {
      return send_error(E_INVALIDARG, "dialog_answer needs an integer id and an answer object", id);
    }
    // deliver fails when no dialog with that id is waiting, for example after it was answered or
    // closed.
    if (!dialogs_.deliver(id->get<int64_t>(), std::move(*answer))) {
      send_error(E_INVALIDARG, "no dialog " + id->dump() + " is waiting for an answer", id);
    }
    return;
  }
  if (type == "dialog_request") {
    auto seq = message.find("seq");
    if (!id || !id->is_number_integer() || seq == message.end() || !seq->is_number_integer()) {
      return send_error(E_INVALIDARG, "dialog_request needs an integer id and an integer seq", id);
    }
    const int64_t dialog = id->get<int64_t>(), number = seq->get<int64_t>();
    if (!dialogs_.deliver_request(dialog, std::move(message))) {
      // The refusal goes back to the page through reply, under the request's own seq, with an
      // error text in place of data.
      dialogs_.reply(dialog, number, DialogReply{"", "no dialog " + std::to_string(dialog) + " is open"});
    }
    return;
  }
  if (type == "call" || type == "view") {
    // Both calls and view actions need an integer or string id; before hello they are answered
    // with E_ACCESSDENIED and never queued.
    if (!valid_id(message)) return send_error(E_INVALIDARG, type + " needs an id (integer or string)", id);
    if (!hello_seen_) return send_result_error(*id, E_ACCESSDENIED, "no hello yet: the connection has no origin");
  }
  if (type == "call") {
    auto member = message.find("member");
    auto kind = message.find("kind");
    if (member == message.end() || !member->is_string()) {
      return send_result_error(*id, hr::DISP_E_MEMBERNOTFOUND, "the call names no member");
    }
    // kind defaults to "method" and args to an empty array.
    const std::string kind_text = kind != message.end() && kind->is_string() ? kind->get<std::string>() : "method";
    const json args = message.value("args", json::array());
    // The call is checked against the member table here, so a refused call is answered at once and
    // never waits in the queue.
    auto checked = check_call(member->get<std::string>(), kind_text, args);
    if (auto* error = std::get_if<CallError>(&checked)) {
      return send_result_error(*id, error->hresult, error->description);
    }
    return queue(Call{*id, std::move(std::get<CheckedCall>(checked))});
  }
  if (type == "view") {
    auto action = message.find("action");
    if (action == message.end() || !action->is_string()) {
      return send_result_error(*id, E_INVALIDARG, "the view message names no action");
    }
    // Only the "zoom" action reads the zoom field; every other action keeps 1.0 whatever the
    // message carries.
    double zoom = 1.0;
    if (*action == "zoom") {
      auto z = message.find("zoom");
      if (z == message.end() || !z->is_number()) return send_result_error(*id, E_INVALIDARG, "zoom needs a number");
      zoom = z->get<double>();
    }
    return queue(ViewAction{*id, *action, zoom});
  }
  send_error(E_INVALIDARG, "unknown message type '" + type + "'", id);
}

void Session::queue(Work work) {
  std::lock_guard lock(queue_mutex_);
  work_.push_back(std::move(work));
  // notify_all wakes next_work() on the control's thread.
  queued_.notify_all();
}

std::optional<Session::Work> Session::next_work() {
  std::unique_lock lock(queue_mutex_);
  queued_.wait(lock, [&] { return input_ended_ || !work_.empty(); });
  // Once input has ended, work still queued is dropped even if the deque is not empty.
  if (input_ended_ || work_.empty()) return std::nullopt;
  Work work = std::move(work_.front());
  work_.pop_front();
  return work;
}

// ---- control's thread ----

int Session::run() {
  std::thread reader([this] { read_loop(); });
  int status = 0;
  bool opened = false;
  while (auto work = next_work()) {
    try {
      if (auto* hello = std::get_if<Hello>(&*work)) {
        // A refused hello ends the loop with status 1, so nothing queued after it is run.
        opened = open(*hello);
        if (!opened) {
          status = 1;
          break;
        }
      } else if (auto* call = std::get_if<Call>(&*work)) {
        run_call(*call);
      } else {
        run_view(std::get<ViewAction>(*work));
      }
    } catch (const std::exception& e) {
      // An exception is answered to the work that raised it: E_UNEXPECTED for a call or view
      // action, a refusal and status 1 for hello.
      std::cerr << "vellum-host: " << e.what() << "\n";
      if (auto* call = std::get_if<Call>(&*work)) send_result_error(call->id, hr::E_UNEXPECTED, e.what());
      if (auto* view = std::get_if<ViewAction>(&*work)) send_result_error(view->id, hr::E_UNEXPECTED, e.what());
      if (std::holds_alternative<Hello>(*work)) {
        send(json{{"type", "refused"}, {"error", error_body(hr::E_UNEXPECTED, e.what())}});
        status = 1;
        break;
      }
    }
  }
  // Stop the reader (it may still be waiting for input after a refusal) and let it finish.
  (void)!::write(stop_pipe_[1], "x", 1);
  // Joined before the control and UI are released.
  reader.join();
  // The control is released while both UI hooks still point at ui_; ui_ is freed only after both
  // hooks are cleared.
  control_ = {};
  platform::set_current_ui(nullptr);
  set_seal_hook_ui(nullptr);
  ui_.reset();
  return status;
}

bool Session::open(const Hello& hello) {
  auto refuse = [&](const std::string& description) {
    send(json{{"type", "refused"}, {"error", error_body(E_ACCESSDENIED, description)}});
    return false;
  };
  // Compared as JSON with the integer kProtocolVersion, so a string "1" or a missing version is
  // refused.
  if (hello.version != kProtocolVersion) {
    return refuse("protocol version " + hello.version.dump() + " is not spoken here (version " +
                  std::to_string(kProtocolVersion) + ")");
  }
  if (!settings_.allow.allows(hello.origin)) {
    return refuse(hello.origin + " is not on the voucher control's list of allowed sites");
  }
  const std::string origin = parse_origin(hello.origin)->text();
  ui_ = std::make_unique<HostUi>(dialogs_, origin);
  ConfirmedOrigins confirmed(settings_.confirmed_origins);
  if (!confirmed.contains(origin)) {
    // The person is asked only when the origin is not yet in the confirmed file.
    if (!ui_->confirm_origin("first-use", "允许此网站使用凭证控件")) {
      return refuse("the use of the voucher control by " + origin + " was not allowed");
    }
    try {
      confirmed.remember(origin);
    } catch (const std::exception& e) {
      std::cerr << "vellum-host: the confirmation is not remembered: " << e.what() << "\n";
    }
  }
  // Both hooks point at the new HostUi before the control is made.
  platform::set_current_ui(ui_.get());
  set_seal_hook_ui(ui_.get());
  control_ = settings_.make_control();
  uint32_t cookie = 0;
  // Every event the control fires goes to the page through send; the cookie is not kept.
  control_.dispatch->Advise(std::make_shared<EventForwarder>([this](const json& m) { send(m); }), cookie);
  // The area attaches whichever of the viewer and the documents parts the control has.
  if (control_.viewer) area_.attach(*control_.viewer);
  if (control_.documents) area_.attach(*control_.documents);
  send(json{{"type", "ready"}, {"version", kProtocolVersion}, {"members", member_list()}});
  return true;
}

void Session::run_call(Call& work) {
  const hr::FunctionEntry& entry = *work.call.entry;
  // A guarded member needs the person's confirmation on every call; a refusal answers
  // E_ACCESSDENIED and the member is not invoked.
  if (const GuardedMember* guarded = guarded_member(entry.name)) {
    if (!ui_->confirm_origin(guarded->action, guarded->detail)) {
      return send_result_error(work.id, E_ACCESSDENIED,
                               std::string(entry.name) + " was not allowed for " + ui_->origin());
    }
  }
  std::vector<hr::Variant>& args = work.call.args;
  // When the call sets font fields, they are applied over the control's current Font, or over a
  // default OleFont when that get fails or gives no font, and the result replaces the first
  // argument.
  if (work.call.font_fields) {
    hr::InvokeResult current = control_.dispatch->get("Font");
    hr::OleFont base = current.ok() && current.value.type() == hr::VarType::Dispatch && current.value.as_font()
                           ? *current.value.as_font()
                           : hr::OleFont{};
    args[0] = hr::Variant(std::make_shared<hr::OleFont>(apply_font_fields(base, *work.call.font_fields)));
  }
  // Maps the table entry's kind to the dispatch flag: put, get, or method for anything else.
  const unsigned flags = entry.kind == hr::InvokeKind::PropertyPut ? hr::DISPATCH_PROPERTYPUT
                         : entry.kind == hr::InvokeKind::PropertyGet ? hr::DISPATCH_PROPERTYGET
                                                                     : hr::DISPATCH_METHOD;
  hr::InvokeResult result = control_.dispatch->Invoke(entry.dispid, flags, std::move(args));
  // A changed area is sent before the answer, so the page has the picture when the result arrives.
  area_.send_if_changed();
  if (!result.ok()) return send_result_error(work.id, result.hr, result.error.description);
  send(json{{"type", "result"}, {"id", work.id}, {"result", to_json(result.value)}});
}

void Session::run_view(const ViewAction& action) {
  int page = 0;
  try {
    // act answers the page now shown; a platform::Error becomes E_INVALIDARG, while any other
    // exception reaches run() as E_UNEXPECTED.
    page = area_.act(action.action, action.zoom);
  } catch (const platform::Error& e) {
    return send_result_error(action.id, E_INVALIDARG, e.what());
  }
  area_.send_if_changed();
  // The result is the page number, sent after any new picture.
  send(json{{"type", "result"}, {"id", action.id}, {"result", page}});
}

}  // namespace bridge
