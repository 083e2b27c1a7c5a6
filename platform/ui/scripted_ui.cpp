/*
 * Implements the test Ui. Each dialog method first appends a UiCall describing what was shown to
 * calls_, then takes the front of the answers_ deque through next_answer and turns it into the
 * dialog's return type. The answer_* methods push Answer records whose kind says which fields
 * matter, so answers must be queued in the order the code under test shows its dialogs. An empty
 * queue gives each kind its cancelling result, while a front answer of another kind throws and
 * stays queued. show_preview consumes no answer, ask_print and show_preview also keep their last
 * request or rendered pages, and clear() resets all four members.
 */
#include "platform/ui/scripted_ui.h"

#include <utility>

#include "platform/base/error.h"

namespace platform {

// These names appear in script-error messages and in operator<<; the return after the switch is
// reached only for a value outside the listed enumerators.
const char* ui_call_kind_name(UiCallKind kind) {
  switch (kind) {
    case UiCallKind::MessageBox: return "message box";
    case UiCallKind::AskPin: return "PIN dialog";
    case UiCallKind::ChooseFromList: return "list";
    case UiCallKind::AskSavePath: return "save dialog";
    case UiCallKind::Confirm: return "question";
    case UiCallKind::PinForm: return "PIN form";
    case UiCallKind::ListForm: return "list form";
    case UiCallKind::Print: return "print dialog";
    case UiCallKind::Preview: return "preview";
    case UiCallKind::ExportOptions: return "export options";
    case UiCallKind::Designer: return "designer";
  }
  return "?";
}

UiCall UiCall::message(std::string text, std::string caption, unsigned flags) {
  // Aggregate order is kind, text, caption, flags, items; the later members take their defaults.
  return UiCall{UiCallKind::MessageBox, std::move(text), std::move(caption), flags, {}};
}
UiCall UiCall::pin(std::string prompt, std::string title) {
  // The prompt goes into text and the title into caption, so the factory takes prompt first while
  // ask_pin takes title first.
  return UiCall{UiCallKind::AskPin, std::move(prompt), std::move(title), 0, {}};
}
UiCall UiCall::choice(std::string title, std::vector<std::string> items) {
  return UiCall{UiCallKind::ChooseFromList, {}, std::move(title), 0, std::move(items)};
}
UiCall UiCall::save_path(std::string default_name, std::string title) {
  return UiCall{UiCallKind::AskSavePath, std::move(default_name), std::move(title), 0, {}};
}
UiCall UiCall::question(std::string text, std::string caption) {
  return UiCall{UiCallKind::Confirm, std::move(text), std::move(caption), 0, {}};
}

UiCall UiCall::print(std::string document, std::vector<std::string> printers) {
  // Only the printers' names are kept, in items; caption stays empty.
  return UiCall{UiCallKind::Print, std::move(document), {}, 0, std::move(printers)};
}
UiCall UiCall::preview(std::string title, int pages) {
  // The two empty braces skip pin_form and list_form so that the page count lands in pages.
  return UiCall{UiCallKind::Preview, std::move(title), {}, 0, {}, {}, {}, pages};
}
UiCall UiCall::export_options(std::string file, std::string kind, int pages) {
  // The export kind's name is kept in caption.
  return UiCall{UiCallKind::ExportOptions, std::move(file), std::move(kind), 0, {}, {}, {}, pages};
}

UiCall UiCall::designer(std::string template_text, std::string caption, std::vector<std::string> data_fields) {
  return UiCall{UiCallKind::Designer, std::move(template_text), std::move(caption), 0, std::move(data_fields)};
}

std::ostream& operator<<(std::ostream& out, const UiCall& call) {
  out << ui_call_kind_name(call.kind) << " {caption \"" << call.caption << "\", text \"" << call.text
      << "\", flags 0x" << std::hex << call.flags << std::dec;
  if (!call.items.empty()) {
    out << ", items";
    for (const auto& item : call.items) out << " \"" << item << "\"";
  }
  // Pages are printed only when nonzero, which leaves the other kinds' output short.
  if (call.pages != 0) out << ", pages " << call.pages;
  return out << "}";
}

ScriptedUi& ScriptedUi::answer_message_box(int id_result) {
  // Answer's aggregate order is kind, id_result, text, index, yes.
  answers_.push_back(Answer{UiCallKind::MessageBox, id_result, {}, {}, false});
  return *this;
}
ScriptedUi& ScriptedUi::answer_pin(std::optional<std::string> pin) {
  answers_.push_back(Answer{UiCallKind::AskPin, 0, std::move(pin), {}, false});
  return *this;
}
ScriptedUi& ScriptedUi::answer_choice(std::optional<int> index) {
  answers_.push_back(Answer{UiCallKind::ChooseFromList, 0, {}, index, false});
  return *this;
}
ScriptedUi& ScriptedUi::answer_save_path(std::optional<std::string> path) {
  answers_.push_back(Answer{UiCallKind::AskSavePath, 0, std::move(path), {}, false});
  return *this;
}
ScriptedUi& ScriptedUi::answer_confirm(bool yes) {
  answers_.push_back(Answer{UiCallKind::Confirm, 0, {}, {}, yes});
  return *this;
}

ScriptedUi& ScriptedUi::answer_pin_form(PinFormClose close, std::string pin) {
  // close follows yes in Answer, so it is set after construction; the PIN goes into text as a
  // value even when it is empty.
  Answer answer{UiCallKind::PinForm, 0, std::move(pin), {}, false};
  answer.close = close;
  answers_.push_back(std::move(answer));
  return *this;
}
ScriptedUi& ScriptedUi::answer_list_form(std::optional<int> row) {
  answers_.push_back(Answer{UiCallKind::ListForm, 0, {}, row, false});
  return *this;
}

ScriptedUi& ScriptedUi::answer_print(std::optional<PrintDialogAnswer> answer) {
  Answer a{UiCallKind::Print, 0, {}, {}, false};
  a.print = std::move(answer);
  answers_.push_back(std::move(a));
  return *this;
}
ScriptedUi& ScriptedUi::answer_export_options(std::optional<ExportOptionsAnswer> answer) {
  Answer a{UiCallKind::ExportOptions, 0, {}, {}, false};
  a.export_options = answer;
  answers_.push_back(std::move(a));
  return *this;
}

// The edit is stored and run later on the actual request in design_template.
ScriptedUi& ScriptedUi::answer_designer(std::function<DesignAnswer(const DesignRequest&)> edit) {
  Answer a{UiCallKind::Designer, 0, {}, {}, false};
  a.design = std::move(edit);
  answers_.push_back(std::move(a));
  return *this;
}

// Returns nullopt when nothing is queued. On a kind mismatch it throws Argument before popping, so
// the unmatched answer stays queued and unused_answers() still counts it.
std::optional<ScriptedUi::Answer> ScriptedUi::next_answer(UiCallKind kind) {
  if (answers_.empty()) return std::nullopt;
  if (answers_.front().kind != kind) {
    throw Error(ErrorKind::Argument, std::string("scripted UI: a ") + ui_call_kind_name(kind) +
                                         " was shown, but the next scripted answer is for a " +
                                         ui_call_kind_name(answers_.front().kind));
  }
  Answer answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

int ScriptedUi::message_box(std::string_view text, std::string_view caption, unsigned flags) {
  // The call is recorded before the answer is taken, so a script error still leaves it in calls().
  calls_.push_back(UiCall::message(std::string(text), std::string(caption), flags));
  const auto answer = next_answer(UiCallKind::MessageBox);
  // With no script, the flags choose the box's declining button through cancelling_answer.
  return answer ? answer->id_result : cancelling_answer(flags);
}

std::optional<std::string> ScriptedUi::ask_pin(std::string_view title, std::string_view prompt) {
  calls_.push_back(UiCall::pin(std::string(prompt), std::string(title)));
  const auto answer = next_answer(UiCallKind::AskPin);
  return answer ? answer->text : std::nullopt;
}

std::optional<int> ScriptedUi::choose_from_list(std::string_view title,
                                                const std::vector<std::string>& items) {
  calls_.push_back(UiCall::choice(std::string(title), items));
  const auto answer = next_answer(UiCallKind::ChooseFromList);
  return answer ? answer->index : std::nullopt;
}

std::optional<std::string> ScriptedUi::ask_save_path(std::string_view title,
                                                     std::string_view default_name) {
  calls_.push_back(UiCall::save_path(std::string(default_name), std::string(title)));
  const auto answer = next_answer(UiCallKind::AskSavePath);
  return answer ? answer->text : std::nullopt;
}

bool ScriptedUi::confirm(std::string_view text, std::string_view caption) {
  calls_.push_back(UiCall::question(std::string(text), std::string(caption)));
  const auto answer = next_answer(UiCallKind::Confirm);
  return answer ? answer->yes : false;
}

std::optional<PrintDialogAnswer> ScriptedUi::ask_print(const PrintDialogRequest& request) {
  // Only the printers' names go into the UiCall; the full request, with media and defaults, is
  // kept in last_print_request_.
  std::vector<std::string> names;
  for (const auto& printer : request.printers) names.push_back(printer.name);
  calls_.push_back(UiCall::print(request.document, std::move(names)));
  // Stored before next_answer, so it is kept even when the script throws; each print dialog
  // replaces it.
  last_print_request_ = request;
  const auto answer = next_answer(UiCallKind::Print);
  return answer ? answer->print : std::nullopt;
}

void ScriptedUi::show_preview(const PreviewRequest& request) {
  calls_.push_back(UiCall::preview(request.title, request.page_count));
  // Cleared first so that previewed_pages_ holds only the latest preview. Each page is rendered at
  // zoom 1, and an exception from page_png propagates and leaves the pages gathered so far.
  previewed_pages_.clear();
  for (int page = 0; page < request.page_count; ++page) previewed_pages_.push_back(request.page_png(page, 1.0));
}

std::optional<ExportOptionsAnswer> ScriptedUi::ask_export_options(const ExportOptionsRequest& request) {
  // The kind is kept in caption as "pdf" or "workbook".
  calls_.push_back(UiCall::export_options(request.file, request.kind == ExportKind::Pdf ? "pdf" : "workbook",
                                          request.page_count));
  const auto answer = next_answer(UiCallKind::ExportOptions);
  return answer ? answer->export_options : std::nullopt;
}

DesignAnswer ScriptedUi::design_template(const DesignRequest& request) {
  calls_.push_back(UiCall::designer(request.template_text, request.caption, request.data_fields));
  const auto answer = next_answer(UiCallKind::Designer);
  // Without a queued answer the designer returns the opening text with dirty false, as a user who
  // closes without edits would.
  return answer ? answer->design(request) : DesignAnswer{request.template_text, false};
}

std::vector<std::string> ScriptedUi::message_texts() const {
  std::vector<std::string> texts;
  for (const auto& call : calls_) {
    // Only message boxes are kept, which leaves out questions and other dialogs.
    if (call.kind == UiCallKind::MessageBox) texts.push_back(call.text);
  }
  return texts;
}

void ScriptedUi::clear() {
  calls_.clear();
  answers_.clear();
  last_print_request_.reset();
  previewed_pages_.clear();
}

}  // namespace platform

namespace platform {

PinFormAnswer ScriptedUi::pin_form(const PinFormSpec& form) {
  // The label goes into text and the caption into caption; the whole spec is copied too, because
  // operator== ignores it.
  UiCall call{UiCallKind::PinForm, form.label, form.caption, 0, {}};
  call.pin_form = form;
  calls_.push_back(std::move(call));
  auto answer = next_answer(UiCallKind::PinForm);
  PinFormAnswer result;
  // Without an answer, result keeps its defaults: close Exit and an empty PIN.
  if (answer) {
    result.close = answer->close;
    // value_or covers an Answer whose text is unset.
    result.pin.assign(answer->text.value_or(""));
  }
  return result;
}

std::optional<int> ScriptedUi::list_form(const ListFormSpec& form) {
  UiCall call{UiCallKind::ListForm, form.label, form.caption, 0, {}};
  for (const auto& row : form.rows) {
    std::string joined;
    // Cells are joined with "|", so the row {"1", "aa"} becomes "1|aa".
    for (const auto& cell : row) joined += (joined.empty() ? "" : "|") + cell;
    call.items.push_back(joined);
  }
  // The full spec is kept for checks that read the columns, such as widths.
  call.list_form = form;
  calls_.push_back(std::move(call));
  const auto answer = next_answer(UiCallKind::ListForm);
  return answer ? answer->index : std::nullopt;
}

}  // namespace platform
