// The designer window: while it is open the host draws its edited page on the control's thread
// whenever the window asks, and reads the edited text from its answer. A window thread stands in
// for the extension's designer page: it asks for drawings, collects the replies and answers.

#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "bridge/host/dialogs.h"
#include "bridge/host/tests/window_stub.h"
#include "platform/base/error.h"
#include "platform/text/base64_text.h"

namespace bridge {
namespace {

// One reply as the window puts it together: the picture's bytes or the error.
struct Collected {
  // One of the two is set: png for a drawing, error for a refusal.
  std::string png;
  std::string error;
};

// Reads what the host writes; on the designer request it sends `renders` (one request each, in
// order, waiting for each reply) and then answers with `answer`.
class DesignerWindow {
 public:
  // window_ is built last, so its thread starts only once the renders and the answer are in place.
  DesignerWindow(std::vector<json> renders, json answer)
      : renders_(std::move(renders)),
        answer_(std::move(answer)),
        window_([this](FrameReader& reader, DialogBroker& broker) { run(reader, broker); }) {}
  DialogBroker& broker() { return window_.broker(); }
  const json& request() const { return request_; }
  const std::vector<Collected>& replies() const { return replies_; }

 private:
  void run(FrameReader& reader, DialogBroker& broker) {
    // The first frame is the host's dialog request; if input ends instead, the window answers
    // nothing.
    Frame f = reader.next();
    if (f.status != FrameStatus::Message) return;
    request_ = json::parse(f.body);
    const int64_t id = request_["id"].get<int64_t>();
    // Each render goes out as a dialog request with seq equal to its index, and the next waits
    // until the reply to this one is complete.
    for (size_t seq = 0; seq < renders_.size(); ++seq) {
      broker.deliver_request(
          id, {{"type", "dialog_request"}, {"id", id}, {"seq", seq}, {"render", renders_[seq]}});
      std::string base64;
      Collected reply;
      for (Frame r = reader.next(); r.status == FrameStatus::Message; r = reader.next()) {
        json m = json::parse(r.body);
        EXPECT_EQ(m["type"], "dialog_reply");
        EXPECT_EQ(m["seq"], seq);
        if (m.contains("error")) {
          reply.error = m["error"];
          break;
        }
        base64 += m["data"].get<std::string>();
        // A reply ends with its error or with its last chunk, whose index is one less than its
        // count.
        if (m["index"].get<int>() + 1 == m["chunks"].get<int>()) break;
      }
      reply.png = platform::decode_base64_text(base64);
      replies_.push_back(reply);
    }
    // The answer goes only after all renders, and it ends the host's wait in design_template.
    broker.deliver(id, answer_);
  }

  std::vector<json> renders_;
  json answer_;
  json request_;
  std::vector<Collected> replies_;
  WindowStub window_;  // last: its thread uses the members above and is joined first
};

const std::string kTemplate = "report version=1\ntext x=0 y=0 w=20 h=7 value=\"凭证\"\n";

TEST(DesignerDialog, DrawsTheEditedPageOnTheWaitingThreadWhileTheWindowIsOpen) {
  // 716800 bytes become 955736 base64 characters.
  const std::string big(700 * 1024, '\x89');  // more than one chunk once in base64
  DesignerWindow window({{{"template", "small"}, {"zoom", 1.5}},
                         {{"template", "refused"}, {"zoom", 1}},
                         {{"template", "big"}, {"zoom", 1}},
                         {{"template", "small"}, {"zoom", 9}},
                         {{"zoom", 1}}},
                        {{"text", kTemplate + "field x=5 y=9 w=30 h=7 field=m_PayAmt\n"}, {"dirty", true}});
  HostUi ui(window.broker(), "https://clerk.example");
  std::vector<std::string> drawn;
  // Every drawing must run on this thread, the one waiting in design_template.
  const std::thread::id control_thread = std::this_thread::get_id();
  platform::DesignRequest request{"模板设计",
                                  kTemplate,
                                  {"m_PayAmt", "m_VoucherNo"},
                                  [&](const std::string& text, double zoom) -> std::string {
                                    EXPECT_EQ(std::this_thread::get_id(), control_thread);
                                    drawn.push_back(text + "@" + std::to_string(zoom));
                                    if (text == "refused")
                                      throw platform::Error(platform::ErrorKind::Format,
                                                            "template line 1: refused");
                                    return text == "big" ? big : "PNG of " + text;
                                  }};
  const platform::DesignAnswer answer = ui.design_template(request);

  EXPECT_EQ(window.request()["kind"], "designer");
  EXPECT_EQ(
      window.request()["request"],
      (json{{"caption", "模板设计"}, {"template", kTemplate}, {"data_fields", {"m_PayAmt", "m_VoucherNo"}}}));
  // Only three drawings: zoom 9 and the render without a template are refused before the callback
  // runs, while "refused" reaches it and throws.
  EXPECT_EQ(drawn, (std::vector<std::string>{"small@1.500000", "refused@1.000000", "big@1.000000"}));
  ASSERT_EQ(window.replies().size(), 5u);
  EXPECT_EQ(window.replies()[0].png, "PNG of small");
  EXPECT_EQ(window.replies()[1].error, "template line 1: refused");
  EXPECT_EQ(window.replies()[2].png, big);
  EXPECT_EQ(window.replies()[3].error, "the zoom must be from 0.1 to 8");
  EXPECT_EQ(window.replies()[4].error, "render needs the template text");
  EXPECT_EQ(answer, (platform::DesignAnswer{kTemplate + "field x=5 y=9 w=30 h=7 field=m_PayAmt\n", true}));
}

TEST(DesignerDialog, ReadsTheAnswerAndLeavesTheTemplateUnchangedWhenItDoesNotFit) {
  // A change counts when the dirty flag says so or the text differs; a cancelled window, a text
  // that is not a string or a missing dirty flag keeps the template and reports no change.
  struct Case {
    const char* name;
    json answer;
    platform::DesignAnswer expected;
  } cases[] = {
      {"saved", {{"text", "report version=1\n"}, {"dirty", true}}, {"report version=1\n", true}},
      {"changed and changed back", {{"text", kTemplate}, {"dirty", true}}, {kTemplate, true}},
      {"unchanged", {{"text", kTemplate}, {"dirty", false}}, {kTemplate, false}},
      {"a changed text counts as a change",
       {{"text", "report version=1\n"}, {"dirty", false}},
       {"report version=1\n", true}},
      {"closed window", {{"cancelled", true}}, {kTemplate, false}},
      {"text of the wrong type", {{"text", 5}, {"dirty", true}}, {kTemplate, false}},
      {"no dirty flag", {{"text", "report version=1\n"}}, {kTemplate, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With no renders the window answers at once.
    DesignerWindow window({}, c.answer);
    HostUi ui(window.broker(), "https://clerk.example");
    EXPECT_EQ(ui.design_template({"模板设计", kTemplate, {}, {}}), c.expected);
  }
}

TEST(DesignerDialog, ARequestForADialogThatIsNotOpenIsRefused) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  FrameWriter writer(p[1]);
  DialogBroker broker(writer);
  // No dialog is open, so the request is not delivered.
  EXPECT_FALSE(broker.deliver_request(3, {{"type", "dialog_request"}, {"id", 3}, {"seq", 1}}));
  broker.close();
  HostUi ui(broker, "https://clerk.example");
  // Once the broker is closed, design_template gives back the template unchanged.
  EXPECT_EQ(ui.design_template({"模板设计", kTemplate, {}, {}}), (platform::DesignAnswer{kTemplate, false}));
  ::close(p[0]);
  ::close(p[1]);
}

}  // namespace
}  // namespace bridge
