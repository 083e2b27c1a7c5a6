// Without a host sink in the process, a box is one line on standard error. (The host path, with
// pelorfin_message_sink defined by the program, is tested in seal/verify/tests.)

#include <gtest/gtest.h>

#include "seal/messages/message_sink.h"

TEST(MessageSink, WithoutHostSinkBoxesGoToStandardError) {
  ::testing::internal::CaptureStderr();
  seal::messages::show_message("与服务器交互失败，确认印章服务器已经启动。", "印章数据校验失败",
                               seal::messages::kWarningBoxStyle);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "印章数据校验失败: 与服务器交互失败，确认印章服务器已经启动。\n");
}

TEST(MessageSink, ControlCharactersDoNotReachTheTerminal) {
  struct Case {
    const char* text;
    const char* line;
  };
  const Case cases[] = {
      {"印章已注销\x1b[2J\x1b]0;title\x07", "提示: 印章已注销?[2J?]0;title?\n"},
      {"line\r\nforged: ok\x7f", "提示: line??forged: ok?\n"},
      {"C1 \xC2\x9B" "31m and \xC2\xA0 kept", "提示: C1 ?31m and \xC2\xA0 kept\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ::testing::internal::CaptureStderr();
    seal::messages::show_message(c.text, "提示", seal::messages::kWarningBoxStyle);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
  }
}
