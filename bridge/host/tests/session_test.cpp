// The host's protocol, driven in-process through pipes the way the extension drives it.

#include "bridge/host/tests/host_connection.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>


namespace bridge {
namespace {

namespace hr = vellum::host;
using host_test::Connection;
using host_test::kOrigin;
using host_test::SessionTest;

// Each case opens a new connection with the fixture's settings and sends one hello that must be
// refused. The three clerk.example cases show that changing only the port or only the scheme is
// enough to be refused. After all six cases, controls_made_ is still 0, which shows that refusal
// happens before any control is created.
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
    // A refused session ends, so each case needs its own connection.
    auto connection = connect(settings());
    connection->send(c.hello);
    json reply = connection->receive();
    EXPECT_EQ(reply["type"], "refused");
    EXPECT_EQ(reply["error"]["hresult"], E_ACCESSDENIED);
    // finish() gives 1 after a refusal. Sessions that reached ready or ended normally give 0 in
    // the other tests.
    EXPECT_EQ(connection->finish(), 1);
  }
  // This is checked once, after the loop, so it covers all six refusals together.
  EXPECT_EQ(controls_made_, 0);
}

// The four connections run one after another against the same fixture, so whatever the host
// remembers carries over between them. The object passed to hello is the answer to the first-use
// confirmation. A cancel and a denial are both refused, and an allow gives ready. The fourth
// connection sends a bare hello and still gets ready, which shows the allowance was kept.
TEST_F(SessionTest, FirstUseIsConfirmedOnceAndARefusalMakesNoControl) {
  {
    auto c = connect(settings());
    EXPECT_EQ(hello(*c, {{"cancelled", true}})["type"], "refused");
    EXPECT_EQ(c->finish(), 1);
  }
  {
    auto c = connect(settings());
    // There is no finish check here; the connection is closed when c leaves this scope.
    EXPECT_EQ(hello(*c, {{"allow", false}})["type"], "refused");
  }
  EXPECT_EQ(controls_made_, 0);
  {
    auto c = connect(settings());
    json ready = hello(*c, {{"allow", true}});
    EXPECT_EQ(ready["type"], "ready");
    EXPECT_EQ(ready["version"], 1);
    // ready also lists the control's members, and they must match the fixture's member_list().
    EXPECT_EQ(ready["members"], member_list());
    EXPECT_EQ(c->finish(), 0);
  }
  {
    // Remembered: the next connection gets ready without a dialog.
    auto c = connect(settings());
    c->send({{"type", "hello"}, {"origin", kOrigin}, {"version", 1}});
    EXPECT_EQ(c->receive()["type"], "ready");
  }
  // The count is two, one for each connection that reached ready; the two refusals made none.
  EXPECT_EQ(controls_made_, 2);
}

// Every bad message is sent on one ready connection, and that connection stays open throughout.
// Faults in the protocol itself are answered with type "error". Faults inside a well-formed call
// or view request are answered with type "result" carrying a dispatch HRESULT. Every reply must
// carry a non-empty description. The last two exchanges show the host is still serving afterwards.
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
      {"second hello", R"({"type":"hello","origin":"https://clerk.example","version":1})", "error",
       hr::E_INVALIDARG},
      {"call without id", R"({"type":"call","member":"GetLastErr","kind":"method","args":[]})", "error",
       hr::E_INVALIDARG},
      {"answer to no dialog", R"({"type":"dialog_answer","id":99,"answer":{"button":1}})", "error",
       hr::E_INVALIDARG},
      {"window request without seq", R"({"type":"dialog_request","id":99,"render":{}})", "error",
       hr::E_INVALIDARG},
      {"unknown member", R"({"type":"call","id":1,"member":"Format","kind":"method","args":[]})", "result",
       hr::DISP_E_MEMBERNOTFOUND},
      {"no member", R"({"type":"call","id":1,"kind":"method","args":[]})", "result",
       hr::DISP_E_MEMBERNOTFOUND},
      {"wrong count", R"({"type":"call","id":1,"member":"pageUp","kind":"method","args":[1]})", "result",
       hr::DISP_E_BADPARAMCOUNT},
      {"wrong type", R"({"type":"call","id":1,"member":"Refresh","kind":"method","args":[1]})", "result",
       hr::DISP_E_TYPEMISMATCH},
      {"unknown view action", R"({"type":"view","id":1,"action":"spin"})", "result", hr::E_INVALIDARG},
      {"oversized", std::string(kMaxMessageBytes + 1, ' '), "error", hr::E_INVALIDARG},
  };
  // Some cases show member rules. pageUp given one argument is answered with DISP_E_BADPARAMCOUNT.
  // Refresh given the integer 1 is answered with DISP_E_TYPEMISMATCH. The oversized body is
  // kMaxMessageBytes plus one spaces, one byte over the limit.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // send_raw writes the body as given, so invalid JSON and the oversized body reach the host
    // unchanged.
    c->send_raw(k.body);
    json reply = c->receive();
    EXPECT_EQ(reply["type"], k.reply_type);
    // When this check fails, the whole reply is printed to help diagnose it.
    EXPECT_EQ(reply["error"]["hresult"], k.hresult) << reply.dump();
    EXPECT_FALSE(reply["error"]["description"].get<std::string>().empty());
  }
  // A window request that has a seq but names no open dialog gets a dialog_reply. That reply
  // echoes id and seq and carries a text error, unlike the request without seq above, which got an
  // "error".
  c->send({{"type", "dialog_request"}, {"id", 99}, {"seq", 1}, {"render", {{"template", ""}, {"zoom", 1}}}});
  EXPECT_EQ(c->receive(),
            (json{{"type", "dialog_reply"}, {"id", 99}, {"seq", 1}, {"error", "no dialog 99 is open"}}));
  // The id may be a string, and it comes back exactly as sent. The empty last error shows that
  // none of the rejected messages changed it.
  c->send({{"type", "call"}, {"id", "last"}, {"member", "GetLastErr"}, {"kind", "method"}, {"args", json::array()}});
  EXPECT_EQ(c->receive(), (json{{"type", "result"}, {"id", "last"}, {"result", ""}}));
}

// Three calls are sent back to back. The first opens a modal message box, so the host's first
// output is a "dialog" message, not a result. After the box is answered, results 1, 2 and 3 arrive
// in that order. Call 2 reads the last error that call 1 left. Call 3, a put, returns null, and
// the later get returns the value it stored.
TEST_F(SessionTest, ACallWaitingBehindAModalDialogRunsAfterItInOrder) {
  auto c = connect(settings());
  ASSERT_EQ(hello(*c)["type"], "ready");
  // Before any initialisation, making a voucher current shows a message box and answers 402.
  c->send({{"type", "call"}, {"id", 1}, {"member", "SetCurrentVoucher"}, {"kind", "method"}, {"args", {"A001"}}});
  c->send({{"type", "call"}, {"id", 2}, {"member", "GetLastErr"}, {"kind", "method"}, {"args", json::array()}});
  c->send({{"type", "call"}, {"id", 3}, {"member", "Caption"}, {"kind", "put"}, {"args", {"付款凭证"}}});
  // The dialog comes before any result, which shows calls 2 and 3 are waiting behind it.
  json box = c->receive();
  ASSERT_EQ(box["type"], "dialog");
  EXPECT_EQ(box["kind"], "message_box");
  EXPECT_EQ(box["origin"], kOrigin);
  EXPECT_EQ(box["request"]["buttons"], json({1}));
  // The answer must carry the id the host gave the dialog, and it presses the box's only button,
  // 1.
  c->send({{"type", "dialog_answer"}, {"id", box["id"]}, {"answer", {{"button", 1}}}});
  EXPECT_EQ(c->receive(), (json{{"type", "result"}, {"id", 1}, {"result", 402}}));
  EXPECT_EQ(c->receive(), (json{{"type", "result"}, {"id", 2}, {"result", "凭证原文数组下标越界"}}));
  EXPECT_EQ(c->receive(), (json{{"type", "result"}, {"id", 3}, {"result", nullptr}}));
  c->send({{"type", "call"}, {"id", 4}, {"member", "Caption"}, {"kind", "get"}, {"args", json::array()}});
  EXPECT_EQ(c->receive(), (json{{"type", "result"}, {"id", 4}, {"result", "付款凭证"}}));
}

// Each of the four signing and stamping members first raises a confirm_origin dialog naming the
// action and the origin. Answering it with allow false gives a result for the same id with
// E_ACCESSDENIED and no message box. The Caption read at the end shows the session carries on
// afterwards.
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
  // Pre-incrementing gives the cases ids 1 to 4, so each reply's id can be matched to its case.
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
  // Id 0 is not used by any of the cases, so this reply cannot be confused with one of theirs.
  c->send({{"type", "call"}, {"id", 0}, {"member", "Caption"}, {"kind", "get"}, {"args", json::array()}});
  EXPECT_EQ(c->receive()["result"], "Vellum");
}

// Closing input while a message box waits for its answer still ends the session with 0; the host
// neither hangs nor reports a refusal.
TEST_F(SessionTest, EndOfInputCancelsTheWaitingDialogAndEndsTheSession) {
  auto c = connect(settings());
  ASSERT_EQ(hello(*c)["type"], "ready");
  c->send({{"type", "call"}, {"id", 1}, {"member", "SetCurrentVoucher"}, {"kind", "method"}, {"args", {"A001"}}});
  ASSERT_EQ(c->receive()["kind"], "message_box");
  EXPECT_EQ(c->finish(), 0);
}

}  // namespace
}  // namespace bridge
