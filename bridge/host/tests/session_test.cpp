// The host's protocol, driven in-process through pipes the way the extension drives it.

#include "bridge/host/session.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/dynlib/dynlib.h"
#include "platform/paths/paths.h"
#include "platform/text/base64_text.h"
#include "testkit/core/scoped_machine.h"
#include "testkit/core/temp_dir.h"
#include "testkit/evoucher/evoucher_simulator.h"

namespace bridge {
namespace {

namespace hr = vellum::host;

constexpr const char* kOrigin = "https://clerk.example";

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

TEST_F(SessionTest, AnOriginOffTheListOrAnotherVersionIsRefusedBeforeAControlExists) {
  struct Case {
    const char* name;
    json hello;
  } cases[] = {
      {"not listed", {{"type", "hello"}, {"origin", "https://evil.example"}, {"version", 1}}},
      {"listed host, other port", {{"type", "hello"}, {"origin", "https://clerk.example:8443"}, {"version", 1}}},
      {"listed host, plain http", {{"type", "hello"}, {"origin", "http://clerk.example"}, {"version", 1}}},
      {"the page's null origin", {{"type", "hello"}, {"origin", "null"}, {"version", 1}}},
      {"other version", {{"type", "hello"}, {"origin", kOrigin}, {"version", 2}}},
      {"no version", {{"type", "hello"}, {"origin", kOrigin}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto connection = connect(settings());
    connection->send(c.hello);
    json reply = connection->receive();
    EXPECT_EQ(reply["type"], "refused");
    EXPECT_EQ(reply["error"]["hresult"], E_ACCESSDENIED);
    EXPECT_EQ(connection->finish(), 1);
  }
  EXPECT_EQ(controls_made_, 0);
}

TEST_F(SessionTest, FirstUseIsConfirmedOnceAndARefusalMakesNoControl) {
  {
    auto c = connect(settings());
    EXPECT_EQ(hello(*c, {{"cancelled", true}})["type"], "refused");
    EXPECT_EQ(c->finish(), 1);
  }
  {
    auto c = connect(settings());
    EXPECT_EQ(hello(*c, {{"allow", false}})["type"], "refused");
  }
  EXPECT_EQ(controls_made_, 0);
  {
    auto c = connect(settings());
    json ready = hello(*c, {{"allow", true}});
    EXPECT_EQ(ready["type"], "ready");
    EXPECT_EQ(ready["version"], 1);
    EXPECT_EQ(ready["members"], member_list());
    EXPECT_EQ(c->finish(), 0);
  }
  {
    // Remembered: the next connection gets ready without a dialog.
    auto c = connect(settings());
    c->send({{"type", "hello"}, {"origin", kOrigin}, {"version", 1}});
    EXPECT_EQ(c->receive()["type"], "ready");
  }
  EXPECT_EQ(controls_made_, 2);
}

TEST_F(SessionTest, BadMessagesGetAClearErrorAndTheHostGoesOnServing) {
  auto c = connect(settings());
  ASSERT_EQ(hello(*c)["type"], "ready");
  struct Case {
    const char* name;
    std::string body;
    const char* reply_type;
    hr::HRESULT hresult;
  } cases[] = {
      {"not JSON", "{\"type\":", "error", hr::E_INVALIDARG},
      {"not an object", "[1,2]", "error", hr::E_INVALIDARG},
      {"no type", R"({"id":1})", "error", hr::E_INVALIDARG},
      {"unknown type", R"({"type":"shutdown"})", "error", hr::E_INVALIDARG},
      {"second hello", R"({"type":"hello","origin":"https://clerk.example","version":1})", "error", hr::E_INVALIDARG},
      {"call without id", R"({"type":"call","member":"GetLastErr","kind":"method","args":[]})", "error",
       hr::E_INVALIDARG},
      {"answer to no dialog", R"({"type":"dialog_answer","id":99,"answer":{"button":1}})", "error", hr::E_INVALIDARG},
      {"unknown member", R"({"type":"call","id":1,"member":"Format","kind":"method","args":[]})", "result",
       hr::DISP_E_MEMBERNOTFOUND},
      {"no member", R"({"type":"call","id":1,"kind":"method","args":[]})", "result", hr::DISP_E_MEMBERNOTFOUND},
      {"wrong count", R"({"type":"call","id":1,"member":"pageUp","kind":"method","args":[1]})", "result",
       hr::DISP_E_BADPARAMCOUNT},
      {"wrong type", R"({"type":"call","id":1,"member":"Refresh","kind":"method","args":[1]})", "result",
       hr::DISP_E_TYPEMISMATCH},
      {"unknown view action", R"({"type":"view","id":1,"action":"spin"})", "result", hr::E_INVALIDARG},
      {"oversized", std::string(kMaxMessageBytes + 1, ' '), "error", hr::E_INVALIDARG},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c->send_raw(k.body);
    json reply = c->receive();
    EXPECT_EQ(reply["type"], k.reply_type);
    EXPECT_EQ(reply["error"]["hresult"], k.hresult) << reply.dump();
    EXPECT_FALSE(reply["error"]["description"].get<std::string>().empty());
  }
  c->send({{"type", "call"}, {"id", "last"}, {"member", "GetLastErr"}, {"kind", "method"}, {"args", json::array()}});
  EXPECT_EQ(c->receive(), (json{{"type", "result"}, {"id", "last"}, {"result", ""}}));
}

TEST_F(SessionTest, ACallWaitingBehindAModalDialogRunsAfterItInOrder) {
  auto c = connect(settings());
  ASSERT_EQ(hello(*c)["type"], "ready");
  // Before any initialisation, making a voucher current shows a message box and answers 402.
  c->send({{"type", "call"}, {"id", 1}, {"member", "SetCurrentVoucher"}, {"kind", "method"}, {"args", {"A001"}}});
  c->send({{"type", "call"}, {"id", 2}, {"member", "GetLastErr"}, {"kind", "method"}, {"args", json::array()}});
  c->send({{"type", "call"}, {"id", 3}, {"member", "Caption"}, {"kind", "put"}, {"args", {"付款凭证"}}});
  json box = c->receive();
  ASSERT_EQ(box["type"], "dialog");
  EXPECT_EQ(box["kind"], "message_box");
  EXPECT_EQ(box["origin"], kOrigin);
  EXPECT_EQ(box["request"]["buttons"], json({1}));
  c->send({{"type", "dialog_answer"}, {"id", box["id"]}, {"answer", {{"button", 1}}}});
  EXPECT_EQ(c->receive(), (json{{"type", "result"}, {"id", 1}, {"result", 402}}));
  EXPECT_EQ(c->receive(), (json{{"type", "result"}, {"id", 2}, {"result", "凭证原文数组下标越界"}}));
  EXPECT_EQ(c->receive(), (json{{"type", "result"}, {"id", 3}, {"result", nullptr}}));
  c->send({{"type", "call"}, {"id", 4}, {"member", "Caption"}, {"kind", "get"}, {"args", json::array()}});
  EXPECT_EQ(c->receive(), (json{{"type", "result"}, {"id", 4}, {"result", "付款凭证"}}));
}

TEST_F(SessionTest, EverySigningOrStampingIsConfirmedAndARefusalRunsNothing) {
  auto c = connect(settings());
  ASSERT_EQ(hello(*c)["type"], "ready");
  struct Case {
    const char* member;
    json args;
    const char* action;
  } cases[] = {
      {"GetVoucherStamp", {"cert", "110000", 2024, "5201", "<stamp/>", "<xml/>"}, "stamp"},
      {"stampMV", {"data", "1", "0", "0"}, "stamp"},
      {"GetVoucherSign", {"cert", "110000", 2024, "5201", "info", "<xml/>"}, "sign"},
      {"PKCS7SignData", {0, "cert", 1, "data", 4}, "sign"},
  };
  int id = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.member);
    c->send({{"type", "call"}, {"id", ++id}, {"member", k.member}, {"kind", "method"}, {"args", k.args}});
    json ask = c->receive();
    ASSERT_EQ(ask["kind"], "confirm_origin");
    EXPECT_EQ(ask["request"]["action"], k.action);
    EXPECT_EQ(ask["request"]["origin"], kOrigin);
    c->send({{"type", "dialog_answer"}, {"id", ask["id"]}, {"answer", {{"allow", false}}}});
    // The member did not run: no message box, no change of the last error, straight to the answer.
    json reply = c->receive();
    EXPECT_EQ(reply["type"], "result");
    EXPECT_EQ(reply["id"], id);
    EXPECT_EQ(reply["error"]["hresult"], E_ACCESSDENIED);
  }
  c->send({{"type", "call"}, {"id", 0}, {"member", "Caption"}, {"kind", "get"}, {"args", json::array()}});
  EXPECT_EQ(c->receive()["result"], "Vellum");
}

TEST_F(SessionTest, EndOfInputCancelsTheWaitingDialogAndEndsTheSession) {
  auto c = connect(settings());
  ASSERT_EQ(hello(*c)["type"], "ready");
  c->send({{"type", "call"}, {"id", 1}, {"member", "SetCurrentVoucher"}, {"kind", "method"}, {"args", {"A001"}}});
  ASSERT_EQ(c->receive()["kind"], "message_box");
  EXPECT_EQ(c->finish(), 0);
}

// A picture of the control's area: its header and the PNG its chunks carry.
struct AreaPicture {
  json header;
  std::string png;
};

AreaPicture receive_picture(Connection& c, std::vector<std::string>& boxes) {
  AreaPicture picture;
  picture.header = c.receive_past_boxes(boxes);
  EXPECT_EQ(picture.header["type"], "view") << picture.header.dump();
  for (int i = 0; i < picture.header.value("chunks", 0); ++i) {
    json chunk = c.receive();
    EXPECT_EQ(chunk["type"], "view_chunk");
    EXPECT_EQ(chunk["seq"], picture.header["seq"]);
    EXPECT_EQ(chunk["index"], i);
    EXPECT_LE(chunk.dump().size(), kMaxMessageBytes);
    picture.png += platform::decode_base64(chunk["data"].get<std::string>(), platform::Base64Policy::Canonical);
  }
  return picture;
}

TEST_F(SessionTest, AVoucherMadeCurrentIsSentAsPicturesBeforeTheCallsAnswerAndPagesOnRequest) {
  platform::add_dll_mapping(platform::machine().system_dir, "SureCSPAPI.dll", SVS_LIBRARY_PATH);
  testkit::evoucher::EvoucherSimulator evoucher;
  evoucher.set_answer("verfiyVoucherOriginal", std::monostate{});  // the service accepts the page's text
  auto c = connect(settings());
  ASSERT_EQ(hello(*c)["type"], "ready");
  std::vector<std::string> boxes;
  auto call = [&](int id, const char* member, json args) {
    c->send({{"type", "call"}, {"id", id}, {"member", member}, {"kind", "method"}, {"args", std::move(args)}});
  };
  // No signing server runs here: binding reports that in a box, and nothing after it may.
  call(1, "SetEvoucherServiceUrl", {evoucher.endpoint_url()});
  EXPECT_EQ(c->receive_past_boxes(boxes)["id"], 1);
  boxes.clear();
  call(2, "Initialize", {"CERT-0001", "110000", 2026, "5201", "PF-1", 1, 0, 0});
  EXPECT_EQ(c->receive_past_boxes(boxes), (json{{"type", "result"}, {"id", 2}, {"result", 0}}));
  call(3, "addVoucher",
       {"p-9",
        "<Voucher><AdmDivName>北京市本级</AdmDivName><VoucherNo>p-9</VoucherNo><VouDate>2026-12-10</VouDate>"
        "<PayAcctName>页面提供的付款人</PayAcctName><PayAmt>880.00</PayAmt><DetailList><D><AgencyName>演示单位"
        "</AgencyName><PayAmt>880.00</PayAmt></D></DetailList></Voucher>"});
  EXPECT_EQ(c->receive_past_boxes(boxes), (json{{"type", "result"}, {"id", 3}, {"result", 0}}));

  call(4, "SetCurrentVoucher", {"p-9"});
  AreaPicture shown = receive_picture(*c, boxes);
  EXPECT_EQ(c->receive(), (json{{"type", "result"}, {"id", 4}, {"result", 0}}));
  EXPECT_EQ(shown.png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_GT(shown.header["width"].get<int>(), shown.header["height"].get<int>());  // a landscape ply
  EXPECT_EQ(shown.header["page"], 0);
  EXPECT_GE(shown.header["pages"].get<int>(), 1);
  if (const char* build = std::getenv("PROJECT_BINARY_DIR")) {
    std::filesystem::create_directories(std::filesystem::path(build) / "artifacts" / "bridge");
    std::ofstream(std::filesystem::path(build) / "artifacts" / "bridge" / "control_area.png", std::ios::binary)
        << shown.png;
  }

  c->send({{"type", "view"}, {"id", 5}, {"action", "zoom"}, {"zoom", 0.5}});
  AreaPicture zoomed = receive_picture(*c, boxes);
  EXPECT_EQ(c->receive(), (json{{"type", "result"}, {"id", 5}, {"result", 0}}));
  EXPECT_EQ(zoomed.header["zoom"], 0.5);
  EXPECT_NEAR(zoomed.header["width"].get<double>(), shown.header["width"].get<double>() / 2, 2);

  // A call that leaves the area alone sends no picture.
  call(6, "GetLastErr", json::array());
  EXPECT_EQ(c->receive(), (json{{"type", "result"}, {"id", 6}, {"result", ""}}));
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

}  // namespace
}  // namespace bridge
