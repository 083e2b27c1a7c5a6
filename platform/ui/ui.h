#pragma once
// Modal message boxes and dialogs, behind one interface so the code that shows them never
// depends on a windowing system. The host installs its implementation with set_current_ui();
// tests install a ScriptedUi, which records every call and answers from a queue.
//
// Message boxes take the Windows MB_* flag numbers and return the Windows ID* result numbers,
// so texts, captions and button sets read as the products specify them.
//
// Without an installed implementation current_ui() is a non-interactive one that writes every
// box and dialog to standard error and answers as a user who cancels would: IDOK for a box that
// only has OK, otherwise the box's cancelling button (IDCANCEL, IDNO for Yes/No, IDABORT for
// Abort/Retry/Ignore); no PIN, no choice, no path; confirm() false; no printer, no export
// options; a preview closed at once; a designer closed without changes.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/design_dialogs.h"
#include "platform/ui/form_dialogs.h"
#include "platform/ui/print_dialogs.h"

namespace platform {

// Buttons (the low four bits).
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_TYPEMASK = 0xF;
// Icons.
inline constexpr unsigned MB_ICONERROR = 0x10;  // also called MB_ICONHAND / MB_ICONSTOP
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;  // also called MB_ICONEXCLAMATION
inline constexpr unsigned MB_ICONINFORMATION = 0x40;  // also called MB_ICONASTERISK
inline constexpr unsigned MB_ICONMASK = 0xF0;
// Default button and modality.
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_SYSTEMMODAL = 0x1000;
inline constexpr unsigned MB_TASKMODAL = 0x2000;
inline constexpr unsigned MB_TOPMOST = 0x40000;

// Results.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The answer of a user who declines the box with these flags (see the top of this header).
int cancelling_answer(unsigned flags);

class Ui {
 public:
  virtual ~Ui() = default;

  // A modal message box; returns the ID* number of the button pressed.
  virtual int message_box(std::string_view text, std::string_view caption, unsigned flags) = 0;
  // The PIN dialog; nullopt when the user cancels.
  virtual std::optional<std::string> ask_pin(std::string_view title, std::string_view prompt) = 0;
  // A list to pick one entry from (the certificate list); the index chosen, or nullopt.
  virtual std::optional<int> choose_from_list(std::string_view title,
                                              const std::vector<std::string>& items) = 0;
  // The save dialog; the full path chosen, or nullopt.
  virtual std::optional<std::string> ask_save_path(std::string_view title,
                                                   std::string_view default_name) = 0;
  // A yes/no question; true for yes.
  virtual bool confirm(std::string_view text, std::string_view caption) = 0;
  // The PIN form as described; by default left with its exit button, nothing typed.
  virtual PinFormAnswer pin_form(const PinFormSpec& form);
  // The list form as described; the row chosen with the first button, nullopt when it was
  // cancelled or closed (the default).
  virtual std::optional<int> list_form(const ListFormSpec& form);

  // The print dialog (printer, copies, pages, paper); nullopt when the user cancels.
  virtual std::optional<PrintDialogAnswer> ask_print(const PrintDialogRequest&) { return std::nullopt; }
  // A modal print preview; returns when the user closes it.
  virtual void show_preview(const PreviewRequest&) {}
  // The options of an export; nullopt when the user cancels (nothing is exported).
  virtual std::optional<ExportOptionsAnswer> ask_export_options(const ExportOptionsRequest&) { return std::nullopt; }
  // The modal template designer; by default closed at once without changes.
  virtual DesignAnswer design_template(const DesignRequest& request) { return {request.template_text, false}; }
};

// The implementation in use; never null. Thread-safe to read.
Ui& current_ui();
// Installs ui (not owned; it must outlive its use); nullptr puts the default back.
void set_current_ui(Ui* ui);

// Installs a UI for the life of the object and puts the earlier one back afterwards.
class ScopedCurrentUi {
 public:
  explicit ScopedCurrentUi(Ui& ui);
  ~ScopedCurrentUi();
  ScopedCurrentUi(const ScopedCurrentUi&) = delete;
  ScopedCurrentUi& operator=(const ScopedCurrentUi&) = delete;

 private:
  Ui* previous_;
};

}  // namespace platform
