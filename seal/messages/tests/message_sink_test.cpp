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
