/*
 * Tests WriteLog on a private machine with a clock the test controls. Each line is written as
 * "date time tag:text" plus CRLF, in GBK, into a file named after the line's local date inside a
 * Vellum_Client_log folder. That folder sits under the current user's shell-folders "Personal"
 * value, with its drive mapped onto the fixture's drive folders, or under the machine documents
 * folder when that value is empty. SetUp installs a clock that reads now_, and TearDown restores
 * the previous clock, so tests move time by assigning now_.
 */
#include "control/common/client_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>

#include "control/common/tests/machine_fixture.h"
#include "platform/base/error.h"
#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"

namespace vellum::common {
namespace {

class ClientLogTest : public MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    // set_log_clock hands back the clock it replaces, and that clock is kept for TearDown. The
    // lambda reads now_ on every call, so a later assignment to now_ changes the stamp of each
    // following line.
    previous_clock_ = set_log_clock([this] { return now_; });
  }
  void TearDown() override {
    // The clock goes back before the machine does, which undoes SetUp in reverse order.
    set_log_clock(previous_clock_);
    MachineFixture::TearDown();
  }
  void set_personal(const std::string& value) {
    // Writes the value into the current-user hive under the fixture's registry root. An empty
    // value makes the log fall back to the machine documents folder.
    platform::Registry(platform::machine().registry_root)
        .write_string(platform::Hive::CurrentUser, kShellFoldersKey, "Personal", value);
  }

  // 05:06:07 local time on 4 March 2026, so lines go to 2026-03-04.txt until the test moves now_.
  std::chrono::system_clock::time_point now_ = local_time(2026, 3, 4, 5, 6, 7);
  LogClock previous_clock_;
};

TEST_F(ClientLogTest, LinesOfADayGoToOneGbkFileInTheExactFormat) {
  WriteLog("SetEvoucherServiceUrl", kTagMethod);
  // Only the first line keeps 05:06:07. Each line takes the clock when it is written, and the date
  // is unchanged, so the same file is appended to.
  now_ = local_time(2026, 3, 4, 17, 0, 59);
  WriteLog("url:http://127.0.0.1/services/x", kTagInput);
  WriteLog("服务端webservice接口未连通", kTagError);
  WriteLog(kSeparatorText, kTagSeparator);

  std::filesystem::path file = temp_ / "documents" / "Vellum_Client_log" / "2026-03-04.txt";
  EXPECT_EQ(last_log_file(), file);
  // The expected text is written in UTF-8 and converted, because the file holds GBK bytes. The
  // four tags appear as 方法名, 输入参数, 错误信息 and *.
  EXPECT_EQ(read_file(file),
            platform::utf8_to_gbk("2026-03-04 05:06:07 方法名:SetEvoucherServiceUrl\r\n"
                                  "2026-03-04 17:00:59 输入参数:url:http://127.0.0.1/services/x\r\n"
                                  "2026-03-04 17:00:59 错误信息:服务端webservice接口未连通\r\n"
                                  "2026-03-04 17:00:59 *:********************************************************\r\n"));

  // Midnight of the next day starts a new file, 2026-03-05.txt, which holds only this line.
  now_ = local_time(2026, 3, 5, 0, 0, 0);
  WriteLog("next", kTagMethod);
  EXPECT_EQ(read_file(temp_ / "documents" / "Vellum_Client_log" / "2026-03-05.txt"),
            platform::utf8_to_gbk("2026-03-05 00:00:00 方法名:next\r\n"));
}

TEST_F(ClientLogTest, CharactersOutsideTheCodePageBecomeReplacementCharacters) {
  // 😀 has no GBK code and comes back as "?". № has one and survives the round trip.
  WriteLog("凭证😀№", kTagError);
  std::string bytes = read_file(last_log_file());
  EXPECT_EQ(platform::gbk_to_utf8(bytes), "2026-03-04 05:06:07 错误信息:凭证?№\r\n");
}

TEST_F(ClientLogTest, FolderComesFromTheShellFoldersValueOrTheMachineDocuments) {
  // With no key in the registry, the lookup gives an empty string.
  EXPECT_EQ(GetShellFolders("Personal"), "");  // no key at all

  set_personal("D:\\Users\\张三\\Documents");
  EXPECT_EQ(GetShellFolders("Personal"), "D:\\Users\\张三\\Documents");
  EXPECT_EQ(GetShellFolders("Desktop"), "");  // key present, value absent
  WriteLog("a", kTagMethod);
  // The D: path lands in the fixture's drive d folder, and the log folder is created there.
  EXPECT_EQ(last_log_file(), temp_ / "d" / "Users" / "张三" / "Documents" / "Vellum_Client_log" / "2026-03-04.txt");
  EXPECT_TRUE(std::filesystem::exists(last_log_file()));

  set_personal("");
  WriteLog("b", kTagMethod);
  EXPECT_EQ(last_log_file(), temp_ / "documents" / "Vellum_Client_log" / "2026-03-04.txt");
}

TEST_F(ClientLogTest, FailuresToCreateOrWriteRaise) {
  // The log folder's place is taken by a plain file.
  std::ofstream(temp_ / "documents" / "Vellum_Client_log") << "not a folder";
  // A plain file where the folder should be makes the write fail with platform::Error.
  EXPECT_THROW(WriteLog("a", kTagMethod), platform::Error);

  // The documents folder lies on a drive this machine does not have.
  set_personal("E:\\Docs");
  // The fixture has only drives c and d, so E: cannot be mapped and the write raises.
  EXPECT_THROW(WriteLog("a", kTagMethod), platform::Error);
}

}  // namespace
}  // namespace vellum::common
