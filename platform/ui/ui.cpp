/*
 * Holds the process-wide current Ui and the fallbacks used when no host installs one. current_ui()
 * reads an atomic pointer and falls back to a static StderrUi, which logs each dialog to standard
 * error and gives the answer of a user who declines. ScopedCurrentUi swaps the pointer in and
 * restores the previous one on destruction, so scopes nest. cancelling_answer maps a message box's
 * button set to its declining button, and Ui's default pin_form and list_form log and return
 * cancelled results.
 */
#include "platform/ui/ui.h"

#include <atomic>
#include <iostream>

namespace platform {

int cancelling_answer(unsigned flags) {
  // The mask keeps only the button-set bits, so MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 still
  // gives IDNO.
  switch (flags & MB_TYPEMASK) {
    // An OK-only box has no declining button, so OK is the answer.
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDCANCEL;  // OK/Cancel, Yes/No/Cancel, Retry/Cancel
  }
}

namespace {

// What a process without a user interface shows: everything on standard error.
class StderrUi : public Ui {
 public:
  int message_box(std::string_view text, std::string_view caption, unsigned flags) override {
    const int answer = cancelling_answer(flags);
    // The logged number is the same answer that is returned.
    std::cerr << "[message box] " << caption << ": " << text << " (answered " << answer << ")\n";
    return answer;
  }
  std::optional<std::string> ask_pin(std::string_view title, std::string_view prompt) override {
    std::cerr << "[PIN dialog] " << title << ": " << prompt << " (cancelled)\n";
    return std::nullopt;
  }
  std::optional<int> choose_from_list(std::string_view title,
                                      const std::vector<std::string>& items) override {
    std::cerr << "[list] " << title << ": " << items.size() << " entries (cancelled)\n";
    return std::nullopt;
  }
  std::optional<std::string> ask_save_path(std::string_view title,
                                           std::string_view default_name) override {
    std::cerr << "[save dialog] " << title << ": " << default_name << " (cancelled)\n";
    return std::nullopt;
  }
  bool confirm(std::string_view text, std::string_view caption) override {
    std::cerr << "[question] " << caption << ": " << text << " (answered no)\n";
    return false;
  }
  std::optional<PrintDialogAnswer> ask_print(const PrintDialogRequest& request) override {
    std::cerr << "[print dialog] " << request.document << ": " << request.printers.size() << " printers (cancelled)\n";
    return std::nullopt;
  }
  void show_preview(const PreviewRequest& request) override {
    std::cerr << "[preview] " << request.title << ": " << request.page_count << " pages (closed)\n";
  }
  std::optional<ExportOptionsAnswer> ask_export_options(const ExportOptionsRequest& request) override {
    std::cerr << "[export options] " << request.file << " (cancelled)\n";
    return std::nullopt;
  }
  DesignAnswer design_template(const DesignRequest& request) override {
    std::cerr << "[designer] " << request.caption << " (closed without changes)\n";
    // The opening text comes back unchanged with dirty false.
    return {request.template_text, false};
  }
};

// Static storage lets current_ui() return a reference without allocating; a null g_current_ui
// selects it.
StderrUi g_default_ui;
std::atomic<Ui*> g_current_ui{nullptr};

}  // namespace

PinFormAnswer Ui::pin_form(const PinFormSpec& form) {
  std::cerr << "[PIN form] " << form.caption << ": " << form.label << " (left with " << form.exit_button << ")\n";
  // The default PinFormAnswer has close Exit and an empty PIN.
  return {};
}

std::optional<int> Ui::list_form(const ListFormSpec& form) {
  std::cerr << "[list form] " << form.caption << ": " << form.rows.size() << " rows (" << form.cancel_button
            << ")\n";
  return std::nullopt;
}

Ui& current_ui() {
  // Loaded once, so the null check and the returned reference see the same pointer.
  Ui* ui = g_current_ui.load();
  return ui ? *ui : g_default_ui;
}

// The Ui is not owned; it must outlive its installation, and nullptr brings back the default.
void set_current_ui(Ui* ui) { g_current_ui.store(ui); }

// exchange installs the new Ui and captures the one it replaces in one atomic step.
ScopedCurrentUi::ScopedCurrentUi(Ui& ui) : previous_(g_current_ui.exchange(&ui)) {}

// Restores the value seen at construction, so scopes must end in reverse order for each to put
// back what it replaced.
ScopedCurrentUi::~ScopedCurrentUi() { g_current_ui.store(previous_); }

}  // namespace platform
