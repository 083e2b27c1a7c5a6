#pragma once
// A Ui for tests: every call is recorded in order and answered from a queue the test fills.
//
//   platform::ScriptedUi ui;
//   platform::ScopedCurrentUi use(ui);
//   ui.answer_pin("12345678").answer_message_box(platform::IDOK);
//   ... code under test ...
//   EXPECT_EQ(ui.message_texts(), (std::vector<std::string>{"签章结果返回为空！"}));
//   EXPECT_EQ(ui.calls()[0], platform::UiCall::pin("请输入PIN码", "PIN"));
//
// Each call takes the answer at the front of the queue. When the queue is empty the call gets
// the answer of a user who cancels (cancelling_answer() for message boxes, nullopt, false),
// so tests that only check what was shown need no script. When the front answer is for
// another kind of dialog, the call throws platform::Error(Argument) naming both kinds: the
// code under test showed something other than the test expected.

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace platform {

enum class UiCallKind { MessageBox, AskPin, ChooseFromList, AskSavePath, Confirm, PinForm, ListForm, Print, Preview, ExportOptions, Designer };
const char* ui_call_kind_name(UiCallKind kind);

struct UiCall {
  UiCallKind kind = UiCallKind::MessageBox;
  std::string text;     // message or question; the prompt of ask_pin; the default name of ask_save_path
  std::string caption;  // caption or title
  unsigned flags = 0;   // message boxes only
  std::vector<std::string> items{};  // choose_from_list; ask_print: the printers offered; list_form: the rows' texts joined by "|"
  PinFormSpec pin_form{};          // pin_form only
  ListFormSpec list_form{};        // list_form only (rows also in items)
  int pages = 0;                   // show_preview and ask_export_options: the page count

  static UiCall message(std::string text, std::string caption, unsigned flags);
  static UiCall pin(std::string prompt, std::string title);
  static UiCall choice(std::string title, std::vector<std::string> items);
  static UiCall save_path(std::string default_name, std::string title);
  static UiCall question(std::string text, std::string caption);
  // text: the document; items: the printers' names.
  static UiCall print(std::string document, std::vector<std::string> printers);
  static UiCall preview(std::string title, int pages);
  // text: the file; caption: "pdf" or "workbook".
  static UiCall export_options(std::string file, std::string kind, int pages);
  // text: the template as opened; caption: the window's caption; items: the data fields.
  static UiCall designer(std::string template_text, std::string caption, std::vector<std::string> data_fields);

  // Compares kind, text, caption, flags and items (the form descriptions are read directly).
  bool operator==(const UiCall& other) const {
    return kind == other.kind && text == other.text && caption == other.caption && flags == other.flags &&
           items == other.items;
  }
};
// Readable form for test failure messages.
std::ostream& operator<<(std::ostream& out, const UiCall& call);

class ScriptedUi : public Ui {
 public:
  // Queue answers; each returns *this for chaining.
  ScriptedUi& answer_message_box(int id_result);
  ScriptedUi& answer_pin(std::optional<std::string> pin);  // nullopt: the user cancels
  ScriptedUi& answer_choice(std::optional<int> index);
  ScriptedUi& answer_save_path(std::optional<std::string> path);
  ScriptedUi& answer_confirm(bool yes);
  ScriptedUi& answer_pin_form(PinFormClose close, std::string pin = {});
  ScriptedUi& answer_list_form(std::optional<int> row);  // nullopt: cancelled
  ScriptedUi& answer_print(std::optional<PrintDialogAnswer> answer);  // nullopt: cancels
  ScriptedUi& answer_export_options(std::optional<ExportOptionsAnswer> answer);
  // The designer's answer is made from the text it was opened with (the edit a user makes);
  // without a queued answer the designer is closed without changes.
  ScriptedUi& answer_designer(std::function<DesignAnswer(const DesignRequest&)> edit);

  int message_box(std::string_view text, std::string_view caption, unsigned flags) override;
  std::optional<std::string> ask_pin(std::string_view title, std::string_view prompt) override;
  std::optional<int> choose_from_list(std::string_view title,
                                      const std::vector<std::string>& items) override;
  std::optional<std::string> ask_save_path(std::string_view title,
                                           std::string_view default_name) override;
  bool confirm(std::string_view text, std::string_view caption) override;
  PinFormAnswer pin_form(const PinFormSpec& form) override;
  std::optional<int> list_form(const ListFormSpec& form) override;
  std::optional<PrintDialogAnswer> ask_print(const PrintDialogRequest& request) override;
  // Records the preview and keeps every page as PNG at zoom 1 (previewed_pages()); needs no
  // answer: the preview is closed at once.
  void show_preview(const PreviewRequest& request) override;
  std::optional<ExportOptionsAnswer> ask_export_options(const ExportOptionsRequest& request) override;
  DesignAnswer design_template(const DesignRequest& request) override;

  // Everything shown so far, in order.
  const std::vector<UiCall>& calls() const { return calls_; }
  // The texts of the message boxes only, in order.
  std::vector<std::string> message_texts() const;
  // The last print dialog's request and the pages of the last preview.
  const std::optional<PrintDialogRequest>& last_print_request() const { return last_print_request_; }
  const std::vector<std::string>& previewed_pages() const { return previewed_pages_; }
  // Answers queued but not used yet.
  std::size_t unused_answers() const { return answers_.size(); }
  // Forgets the record and the queued answers.
  void clear();

 private:
  struct Answer {
    UiCallKind kind;
    int id_result = 0;
    std::optional<std::string> text{};
    std::optional<int> index{};
    bool yes = false;
    PinFormClose close = PinFormClose::Exit;
    std::optional<PrintDialogAnswer> print{};
    std::optional<ExportOptionsAnswer> export_options{};
    std::function<DesignAnswer(const DesignRequest&)> design{};
  };
  std::optional<Answer> next_answer(UiCallKind kind);

  std::vector<UiCall> calls_;
  std::deque<Answer> answers_;
  std::optional<PrintDialogRequest> last_print_request_;
  std::vector<std::string> previewed_pages_;
};

}  // namespace platform
