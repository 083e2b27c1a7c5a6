// The PIN-entry program as the default PIN dialog and deletion confirmation, over a scripted
// program that speaks the Assuan protocol and records what it was told.

#include "seal/keys/pinentry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "seal/keys/key_dialogs.h"
#include "testkit/core/scoped_env.h"
#include "testkit/core/temp_dir.h"

namespace seal::keys {
namespace {

// The script greets, appends each received line to FAKE_PINENTRY_LOG, and answers GETPIN with
// FAKE_PIN as a data line, or an error when FAKE_PIN is empty. CONFIRM succeeds only when
// FAKE_ANSWER is yes, and BYE ends the script.
constexpr const char* kScript = R"(#!/bin/sh
echo "OK Pleased to meet you"
while read -r line; do
  printf '%s\n' "$line" >> "$FAKE_PINENTRY_LOG"
  case "$line" in
    GETPIN) if [ -n "$FAKE_PIN" ]; then echo "D $FAKE_PIN"; echo OK; else echo "ERR 83886179 Operation cancelled"; fi;;
    CONFIRM) if [ "$FAKE_ANSWER" = yes ]; then echo OK; else echo "ERR 83886194 Not confirmed"; fi;;
    BYE) echo OK; exit 0;;
    *) echo OK;;
  esac
done
)";

// VOUCHER_PINENTRY points the PIN dialogs at the script, and the log records every command they
// sent in order.
struct FakePinEntry {
  testkit::TempDir folder;
  std::filesystem::path program = folder.path() / "pinentry-fake";
  std::filesystem::path log = folder.path() / "log";
  testkit::ScopedEnv environment;

  FakePinEntry() {
    std::ofstream(program) << kScript;
    // owner_all includes execute permission, without which the script could not be started as a
    // program.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    environment.set("VOUCHER_PINENTRY", program.string());
    environment.set("FAKE_PINENTRY_LOG", log.string());
  }
  std::string told() {
    std::ifstream in(log);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST(PinEntryDialog, AsksWithTheDialogTextsAndUnescapesThePin) {
  FakePinEntry fake;
  struct Case {
    const char* sent;  // what the program answers in its data line; empty: cancel
    std::optional<std::string> pin;
  };
  // The second case's data line is escaped: %25 becomes '%' and %0A a newline, so "12%2534%0A"
  // yields "12%34\n".
  const Case cases[] = {{"123456", "123456"}, {"12%2534%0A", "12%34\n"}, {"", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    fake.environment.set("FAKE_PIN", c.sent);
    EXPECT_EQ(ask_pin(), c.pin);
  }
  const std::string told = fake.told();
  EXPECT_NE(told.find("SETTITLE 请输入密码\n"), std::string::npos) << told;
  EXPECT_NE(told.find("SETPROMPT 密码:\n"), std::string::npos);
  EXPECT_NE(told.find("SETOK 确定\n"), std::string::npos);
  // The cancel label, GETPIN and BYE must arrive as consecutive lines, in that order.
  EXPECT_NE(told.find("SETCANCEL 退出\nGETPIN\nBYE\n"), std::string::npos);
}

TEST(PinEntryDialog, DeletionConfirmation) {
  FakePinEntry fake;
  fake.environment.set("FAKE_ANSWER", "yes");
  EXPECT_TRUE(confirm_delete());
  fake.environment.set("FAKE_ANSWER", "no");
  EXPECT_FALSE(confirm_delete());
  const std::string told = fake.told();
  EXPECT_NE(told.find("SETTITLE 提示\nSETDESC 确认删除?\n"), std::string::npos) << told;
}

TEST(PinEntryDialog, MissingOrSilentProgramCountsAsCancel) {
  testkit::TempDir folder;
  testkit::ScopedEnv environment;
  environment.set("VOUCHER_PINENTRY", (folder.path() / "no-such-program").string());
  EXPECT_EQ(ask_pin(), std::nullopt);
  EXPECT_FALSE(confirm_delete());
  // A program that ends at once without greeting.
  EXPECT_EQ(PinEntry("/bin/true").get_pin({"t", "", "p", "ok", "cancel"}), std::nullopt);
}

TEST(AssuanEscaping, RoundTrip) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"}, {"50%", "50%25"}, {"a\r\nb", "a%0D%0Ab"}, {"密码:", "密码:"}};
  for (const auto& [text, escaped] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(assuan_escape(text), escaped);
    EXPECT_EQ(assuan_unescape(escaped), text);
  }
  // A '%' needs two hex digits after it. A cut-off escape or non-hex digits make the whole text
  // invalid.
  EXPECT_EQ(assuan_unescape("bad%2"), std::nullopt);
  EXPECT_EQ(assuan_unescape("bad%zz"), std::nullopt);
}

}  // namespace
}  // namespace seal::keys
