// The seal tool as a person runs it: a process over libpelorfin.so on a SoftHSM2 key.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testkit/keyrig/key_rig.h"
#include "testkit/core/scoped_env.h"
#include "testkit/core/temp_dir.h"
#include "testkit/pki/pki_writers.h"

namespace {

using seal::signing::testing::KeyKind;
using seal::signing::testing::KeyRig;

struct ToolRun {
  int status;
  std::string output;
};

ToolRun sealtool(const std::string& arguments) {
  const std::string command = std::string(SEALTOOL_PATH) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pipe != nullptr ? pclose(pipe) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string q(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

TEST(SealTool, MakeAddListSignVerifyDelete) {
  KeyRig rig(KeyKind::SoftHsmWatchData);
  testkit::TempDir folder;
  const auto dir = folder.path();
  testkit::write_file(dir / "issuer.pem", testkit::certificate_pem(rig.pki().seal_issuer().cert()));
  testkit::write_file(dir / "issuer-key.pem", testkit::private_key_pem(rig.pki().seal_issuer().pkey()));
  testkit::write_file(dir / "owner.pem", testkit::certificate_pem(rig.owner().cert()));
  testkit::write_file(dir / "voucher.xml", "<Voucher><No>9</No></Voucher>");
  testkit::ScopedEnv environment("VOUCHER_PINENTRY", "/bin/false");

  ToolRun run = sealtool("make-seal " + q(dir / "demo.seal") + " --id DEMO-1 --name 财务专用章 --owner " +
                     q(dir / "owner.pem") + " --issuer " + q(dir / "issuer.pem") + " --issuer-key " +
                     q(dir / "issuer-key.pem"));
  ASSERT_EQ(run.status, 0) << run.output;
  run = sealtool("add " + q(dir / "demo.seal"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("add seal: 0 成功"), std::string::npos) << run.output;
  run = sealtool("list");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("key owner: C=CN, O=演示财政局, CN=张三"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("seals on the key: 1\n  DEMO-1\n"), std::string::npos) << run.output;

  // The PIN: a wrong one is refused, the right one stamps.
  run = sealtool("sign DEMO-1 " + q(dir / "voucher.xml") + " " + q(dir / "voucher.sig") + " --pin 000000");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("stamp: -13 错误的智能卡登录PIN码"), std::string::npos) << run.output;
  run = sealtool("sign DEMO-1 " + q(dir / "voucher.xml") + " " + q(dir / "voucher.sig") + " --pin " + rig.pin());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("seal DEMO-1 (财务专用章)"), std::string::npos) << run.output;

  run = sealtool("verify " + q(dir / "voucher.xml") + " " + q(dir / "voucher.sig") + " --picture " + q(dir / "seal.gif"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("verify locally: 0 成功"), std::string::npos) << run.output;
  std::ifstream picture(dir / "seal.gif", std::ios::binary);
  const std::string gif{std::istreambuf_iterator<char>(picture), std::istreambuf_iterator<char>()};
  EXPECT_EQ(gif.substr(0, 4), "GIF8");
  testkit::write_file(dir / "changed.xml", "<Voucher><No>8</No></Voucher>");
  run = sealtool("verify " + q(dir / "changed.xml") + " " + q(dir / "voucher.sig"));
  EXPECT_EQ(run.status, 1) << run.output;

  // Deleting with the question: no answer (no PIN-entry program) keeps the seal.
  run = sealtool("delete DEMO-1 --confirm");
  EXPECT_NE(run.output.find("delete seal: -2 用户已取消"), std::string::npos) << run.output;
  run = sealtool("delete DEMO-1");
  EXPECT_EQ(run.status, 0) << run.output;
  run = sealtool("list");
  EXPECT_NE(run.output.find("seals on the key: 0"), std::string::npos) << run.output;
}

TEST(SealTool, UsageErrors) {
  for (const std::string arguments : {"", "unknown", "sign DEMO-1", "verify a b --bogus", "add"}) {
    SCOPED_TRACE(arguments);
    const ToolRun run = sealtool(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("usage: sealtool"), std::string::npos);
  }
}

}  // namespace
