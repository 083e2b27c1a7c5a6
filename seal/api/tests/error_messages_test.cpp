/*
 * Checks both error-message exports against a table of codes and texts kept outside the library.
 * Each UTF-8 text is converted to GBK, must fit the 31-byte buffer callers pass, and must be
 * written back exactly by both exports; codes outside the table give an empty string, and a null
 * buffer is accepted.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/codepage/codepage.h"
#include "seal/include/pelorfin.h"

namespace {

struct Expected {
  int32_t code;
  const char* utf8;
};

// The texts as callers know them, written out independently of the library's table.
const Expected kTable[] = {
    {0, "成功"}, {-1, "出现错误"}, {-2, "用户已取消"}, {-3, "内存无法分配"},
    {-11, "系统未发现有效的智能卡"}, {-12, "智能卡驱动未安装"}, {-13, "错误的智能卡登录PIN码"},
    {-14, "系统未发现有效的私钥"}, {-15, "系统未发现有效的证书"}, {-16, "存在多个智能卡"},
    {-17, "操作智能卡过程中出现未知错误"}, {-18, "智能卡中不存在印章"},
    {-19, "证书已经过期或未开启，无法使用"}, {-31, "印章已经过期或未开启，无法使用"},
    {-32, "印章的颁发者签名验证失败"}, {-33, "印章数据被修改"}, {-34, "印章数据格式错误"},
    {-35, "印章编号不存在或错误"}, {-36, "签名格式错误"}, {-41, "签章的格式错误"},
    {-42, "签章中的原文签名格式错误"}, {-43, "签章中的原文签名验证错误"}, {-44, "签章中的原文数据被篡改"},
    {-45, "签章中的签章签名格式错误"}, {-46, "签章中的签章签名验证错误"}, {-47, "签章数据被篡改"},
    {-51, "印章服务器地址无效或未设置"}, {-52, "印章服务器忙"}, {-53, "签名服务器验证失败"},
    {-54, "印章服务器未启动"}, {-55, "连接服务器过程出错"},
};

TEST(ErrorMessages, EveryCodeHasItsGbkTextInBothExports) {
  for (const auto& entry : kTable) {
    SCOPED_TRACE(entry.code);
    const std::string gbk = platform::utf8_to_gbk(entry.utf8);
    // Thirty bytes plus the terminating zero is the 31-byte minimum buffer, so a longer GBK text
    // could not come back whole.
    ASSERT_LE(gbk.size(), 30u);
    for (auto lookup : {&CSS_GetErrorMsg, &CSS_UK_GetErrorMsg}) {
      auto text = std::make_unique<char[]>(31);  // the smallest buffer callers may pass
      // Filling with 'x' first makes a missing terminator or a short write show up as trailing 'x'
      // characters in the compared string.
      std::memset(text.get(), 'x', 31);
      lookup(entry.code, text.get());
      EXPECT_EQ(std::string(text.get()), gbk);
    }
  }
}

TEST(ErrorMessages, CodesOutsideTheTableGiveTheEmptyText) {
  // These are gaps between table codes (-4, -20), codes one step past either end (1, -56), and
  // values far outside it.
  for (int32_t code : {-20, 5, 1, -4, -56, -100}) {
    SCOPED_TRACE(code);
    char text[31];
    std::memset(text, 'x', sizeof text);
    CSS_GetErrorMsg(code, text);
    EXPECT_STREQ(text, "");
  }
  CSS_GetErrorMsg(-1, nullptr);  // nothing happens
  CSS_UK_GetErrorMsg(-1, nullptr);
}

}  // namespace
