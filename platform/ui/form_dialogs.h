#pragma once
// The two small forms of the control that a host draws from a description: the PIN form (a
// label, a password edit, two buttons) and the list form (a label, a report-style list with
// whole-row selection, two buttons). Sizes are client-area pixels; the form is centred on the
// screen.

#include <string>
#include <vector>

#include "platform/base/secret_text.h"

namespace platform {

struct PinFormSpec {
  std::string caption;
  std::string label;
  std::string ok_button;
  std::string exit_button;
  char password_char = '*';
  int client_width = 0;
  int client_height = 0;
  bool stay_on_top = false;
};

// How the PIN form was left: its first button, its second, or closed another way.
enum class PinFormClose { Ok, Exit, Closed };

struct PinFormAnswer {
  PinFormClose close = PinFormClose::Exit;
  SecretText pin;  // the edit's text (UTF-8), whatever button closed the form
};

struct ListColumn {
  std::string title;
  int width = 0;  // 0: the host's default width
};

struct ListFormSpec {
  std::string caption;
  std::string label;
  std::vector<ListColumn> columns;
  std::vector<std::vector<std::string>> rows;  // one text per column
  std::string ok_button;
  std::string cancel_button;
  // Shown (and the form kept open) when the first button is pressed with no row selected.
  std::string no_selection_message;
  int client_width = 0;
  int client_height = 0;
};

}  // namespace platform
