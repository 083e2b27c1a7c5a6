// The seal tool as a person runs it: a process over libpelorfin.so on a SoftHSM2 key.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "seal/keys/stamp_store.h"
#include "testkit/core/scoped_env.h"
#include "testkit/core/temp_dir.h"
#include "testkit/keyrig/key_rig.h"
#include "testkit/pki/pki_writers.h"

namespace {

using seal::signing::testing::Bytes;
using seal::signing::testing::KeyKind;
using seal::signing::testing::KeyRig;

struct ToolRun {
  int status;
  std::string output;
};

// `environment`: assignments put before the command ("SEALTOOL_PIN=1234").
ToolRun sealtool(const std::string& arguments, const std::string& environment = "") {
  const std::string command = environment + " " + std::string(SEALTOOL_PATH) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pipe != nullptr ? pclose(pipe) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string q(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// What making a seal takes, as files: the issuer's certificate and key, the owner's certificate.
void write_seal_maker_files(KeyRig& rig, const std::filesystem::path& dir) {
  testkit::write_file(dir / "issuer.pem", testkit::certificate_pem(rig.pki().seal_issuer().cert()));
  testkit::write_file(dir / "issuer-key.pem", testkit::private_key_pem(rig.pki().seal_issuer().pkey()));
  testkit::write_file(dir / "owner.pem", testkit::certificate_pem(rig.owner().cert()));
}

TEST(SealTool, MakeAddListSignVerifyDelete) {
  KeyRig rig(KeyKind::SoftHsmWatchData);
  testkit::TempDir folder;
  const auto dir = folder.path();
  write_seal_maker_files(rig, dir);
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

  // The PIN: never from the command line; a wrong one is refused, the right one stamps.
  run = sealtool("sign DEMO-1 " + q(dir / "voucher.xml") + " " + q(dir / "voucher.sig") + " --pin " + rig.pin());
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.output.find("not taken from the command line"), std::string::npos) << run.output;
  run = sealtool("sign DEMO-1 " + q(dir / "voucher.xml") + " " + q(dir / "voucher.sig"), "SEALTOOL_PIN=000000");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("stamp: -13 错误的智能卡登录PIN码"), std::string::npos) << run.output;
  run = sealtool("sign DEMO-1 " + q(dir / "voucher.xml") + " " + q(dir / "voucher.sig"), "SEALTOOL_PIN=" + rig.pin());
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

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Inputs the tool cannot take whole are refused with the reason, before anything is read: no
// hang on a FIFO without writer, no endless read of a device, no 4 GiB file taken as its low
// 32 bits (3 bytes).
TEST(SealTool, InputsThatAreNoPlainFileOrTooLargeAreRefused) {
  testkit::TempDir folder;
  const auto dir = folder.path();
  testkit::write_file(dir / "voucher.sig", "signed seal");
  std::filesystem::create_directory(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  { std::ofstream sparse(dir / "huge.xml", std::ios::binary); }
  std::filesystem::resize_file(dir / "huge.xml", (uint64_t{1} << 32) + 3);  // sparse: no disk used
  const std::pair<std::string, std::string> cases[] = {
      {(dir / "folder").string(), "it is a directory, not a file"},
      {"/dev/zero", "it is a device, not a file"},
      {(dir / "fifo").string(), "it is a FIFO, not a file"},
      {(dir / "huge.xml").string(),
       "it holds 4294967299 bytes, more than the 2147483647 the seal library takes"},
      {(dir / "missing.xml").string(), "No such file or directory"},
  };
  for (const auto& [input, reason] : cases) {
    SCOPED_TRACE(input);
    ToolRun run = sealtool("verify " + q(input) + " " + q(dir / "voucher.sig"));
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("sealtool: cannot read " + input + ": " + reason), std::string::npos)
        << run.output;
    run = sealtool("add " + q(input));
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(reason), std::string::npos) << run.output;
  }
}

// Output files are written whole: a refused write leaves what was there, and no stray file.
TEST(SealTool, OutputFilesAreReplacedWholeOrLeftAsTheyWere) {
  KeyRig rig(KeyKind::SoftHsmWatchData);
  testkit::TempDir folder;
  const auto dir = folder.path();
  write_seal_maker_files(rig, dir);
  const std::string make = " --id DEMO-1 --name 章 --owner " + q(dir / "owner.pem") + " --issuer " +
                           q(dir / "issuer.pem") + " --issuer-key " + q(dir / "issuer-key.pem");
  std::filesystem::create_directory(dir / "out");
  testkit::write_file(dir / "out" / "demo.seal", "an earlier file");
  ToolRun run = sealtool("make-seal " + q(dir / "out" / "demo.seal") + make);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(file_text(dir / "out" / "demo.seal"), "an earlier file");

  std::filesystem::create_directory(dir / "out" / "taken");
  run = sealtool("make-seal " + q(dir / "out" / "taken") + make);
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_NE(run.output.find("cannot write \"" + (dir / "out" / "taken").string() + "\": Is a directory"),
            std::string::npos)
      << run.output;
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir / "out")) ++entries;
  EXPECT_EQ(entries, 2u);  // demo.seal and taken, no temporary file
}

// Ctrl-C while the tool replaces a seal on a slow key: the tool ends by the signal only once the
// change on the key is done, so the key holds the whole new seal and no unfinished change.
TEST(SealTool, InterruptWhileTheKeyIsWrittenEndsAfterTheChange) {
  KeyRig rig(KeyKind::HaiTaiFile);
  testkit::TempDir folder;
  const auto seal_file = folder.path() / "renewed.seal";
  rig.put_stamp("DEMO-1", seal::signing::testing::make_seal_bytes(rig.pki(), "DEMO-1"));
  const Bytes renewed = seal::signing::testing::make_seal_bytes(rig.pki(), "DEMO-1", "2021-01-01 00:00:00");
  testkit::write_file(seal_file, std::string(renewed.begin(), renewed.end()));
  const auto key = rig.haitai_key_folder();
  ASSERT_EQ(mkfifo((key / "pace").c_str(), 0600), 0);

  const std::string tool = SEALTOOL_PATH;
  const std::string seal_path = seal_file.string();
  char* const argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>("add"),
                        const_cast<char*>(seal_path.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // The open returns once the tool waits at its first change of the key; three changes go on
  // (the change is then under way: journal written, the old stamp file deleted), then Ctrl-C.
  const int pace = ::open((key / "pace").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(pace, 0);
  ASSERT_EQ(::write(pace, "abc", 3), 3);
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  const std::string rest(64, 'x');
  ASSERT_EQ(::write(pace, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  ::close(pace);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;

  // What is on the key, read from its files before any library call could finish a change.
  const auto files = key / "files";
  EXPECT_FALSE(std::filesystem::exists(files / std::to_string(seal::keys::kStampJournalFileId)));
  const std::string stamp = file_text(files / std::to_string(seal::keys::StampFileId("DEMO-1")));
  ASSERT_GE(stamp.size(), 4u);
  EXPECT_EQ(stamp.substr(4), std::string(renewed.begin(), renewed.end()));
  EXPECT_EQ(file_text(files / std::to_string(seal::keys::kStampIndexFileId)).substr(4),
            "<DEMO-1V,V" + std::to_string(seal::keys::StampFileId("DEMO-1")) + "," +
                std::to_string(renewed.size()) + ">");
}

}  // namespace
