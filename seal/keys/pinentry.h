#pragma once
// A client of the standard PIN-entry program (pinentry, Assuan protocol): starts the program,
// sets title, prompt and buttons, asks with GETPIN or CONFIRM and ends it.
//
// The program is $VOUCHER_PINENTRY when set, else "pinentry" on the search path. Texts are
// UTF-8 and go out percent-escaped as Assuan requires ('%', CR, LF); the PIN comes back
// unescaped. A program that cannot be started, answers out of protocol or reports an error
// counts as cancelled.

#include <optional>
#include <string>

namespace seal::keys {

struct PinEntryTexts {
  std::string title;
  std::string description;
  std::string prompt;
  std::string ok_button;
  std::string cancel_button;
};

class PinEntry {
 public:
  // `program` empty: $VOUCHER_PINENTRY, else "pinentry".
  explicit PinEntry(std::string program = {});

  // GETPIN: the PIN, or nullopt on cancel or failure.
  std::optional<std::string> get_pin(const PinEntryTexts& texts) const;
  // CONFIRM: true when OK was chosen.
  bool confirm(const PinEntryTexts& texts) const;

 private:
  std::string program_;
};

// "%25" for '%', "%0D" for CR, "%0A" for LF; other bytes as they are.
std::string assuan_escape(const std::string& text);
// The reverse, for every "%XX"; nullopt on a malformed escape.
std::optional<std::string> assuan_unescape(const std::string& text);

}  // namespace seal::keys
