// The seals on the key, on each layout, through the library's store.

#include "seal/keys/stamp_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "testkit/keyrig/key_rig.h"

namespace seal::signing::testing {
namespace {

using keys::stamp_store;
using keys::StampStore;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Reads a name; returns the code and the bytes.
std::pair<int32_t, Bytes> read(int32_t device, const std::string& name) {
  Bytes bytes;
  const int32_t rc = stamp_store().ReadStampObject(device, name, bytes);
  return {rc, bytes};
}

std::string names(int32_t device, int32_t* count = nullptr) {
  std::string text;
  int32_t n = 0;
  const int32_t rc = stamp_store().ListStampObjects(device, text, n);
  if (count) *count = n;
  return rc == 0 ? text : "error " + std::to_string(rc);
}

class StampStoreOnEachKey : public ::testing::TestWithParam<KeyKind> {};

TEST_P(StampStoreOnEachKey, AddReplaceReadListDelete) {
  KeyRig rig(GetParam());
  StampStore& store = stamp_store();
  int32_t device = 0;
  ASSERT_EQ(store.ConnectDev(device), 0);
  EXPECT_NE(device, 0);

  ASSERT_EQ(store.WriteStampObject(device, "SEAL-1", bytes_of("first seal"), true), 0);
  ASSERT_EQ(store.WriteStampObject(device, "SEAL-10", bytes_of("tenth seal"), true), 0);
  EXPECT_EQ(read(device, "SEAL-1").second, bytes_of("first seal"));
  // Replacing goes to the key, and the cached copy of that name is not answered afterwards.
  ASSERT_EQ(store.WriteStampObject(device, "SEAL-1", bytes_of("first seal, renewed"), true), 0);
  EXPECT_EQ(read(device, "SEAL-1").second, bytes_of("first seal, renewed"));
  EXPECT_EQ(read(device, "SEAL-10").second, bytes_of("tenth seal"));
  int32_t count = 0;
  // Each name once; a replaced seal may move to the end of the list.
  const std::string listed = names(device, &count);
  EXPECT_TRUE(listed == "SEAL-1\r\nSEAL-10\r\n" || listed == "SEAL-10\r\nSEAL-1\r\n") << listed;
  EXPECT_EQ(count, 2);

  // A name that only begins like a stored one is not that seal.
  EXPECT_EQ(read(device, "SEAL-").first, CSS_ERR_NO_SEAL_ON_KEY);
  EXPECT_EQ(read(device, "SEAL-100").first, CSS_ERR_NO_SEAL_ON_KEY);

  ASSERT_EQ(store.DeleteStampObject(device, "SEAL-1"), 0);
  EXPECT_EQ(read(device, "SEAL-1").first, CSS_ERR_NO_SEAL_ON_KEY);
  EXPECT_EQ(names(device), "SEAL-10\r\n");
  EXPECT_EQ(store.DeleteStampObject(device, "NEVER-STORED"), 0);
  EXPECT_EQ(store.DisconnectDev(device), 0);

  // Another process (a fresh cache) reads what is on the key, connecting by itself.
  store.cache().clear();
  EXPECT_EQ(read(0, "SEAL-10").second, bytes_of("tenth seal"));
}

INSTANTIATE_TEST_SUITE_P(Keys, StampStoreOnEachKey,
                         ::testing::Values(KeyKind::SoftHsmWatchData, KeyKind::HaiTaiFile, KeyKind::Bjca),
                         [](const auto& info) {
                           return std::string(info.param == KeyKind::Bjca         ? "Bjca"
                                              : info.param == KeyKind::HaiTaiFile ? "HaiTaiFile"
                                                                                  : "Pkcs11");
                         });

TEST(StampStoreConnection, NoMiddlewareOrSeveralTokens) {
  {
    SCOPED_TRACE("nothing installed");
    testkit::KeyMachine machine;
    KeyRig::reset_library();
    int32_t device = 7;
    EXPECT_EQ(stamp_store().ConnectDev(device), CSS_ERR_NO_DRIVER);
    EXPECT_EQ(device, 0);
  }
  {
    SCOPED_TRACE("two keys");
    KeyRig rig(KeyKind::SoftHsmWatchData);
    rig.hsm()->add_token("Second Key");
    int32_t device = 7;
    EXPECT_EQ(stamp_store().ConnectDev(device), CSS_ERR_SEVERAL_KEYS);
    EXPECT_EQ(device, 0);
  }
}

TEST(StampFileId, WeightsOddBytesAndAvoidsTheIndex) {
  const std::pair<std::string, uint32_t> cases[] = {
      {"", 0}, {"A", 65}, {"AB", 65 + 16 * 66}, {"QA", 81 + 16 * 65}, {"!/", 0x312}, {"\xff\xff", 255 + 16 * 255}};
  for (const auto& [name, id] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(keys::StampFileId(name), id);
  }
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(HaiTaiStampFiles, LayoutOnTheKeyAndItsBounds) {
  KeyRig rig(KeyKind::HaiTaiFile);
  StampStore& store = stamp_store();
  int32_t device = 0;
  ASSERT_EQ(store.ConnectDev(device), 0);
  const auto files = rig.haitai_key_folder() / "files";

  ASSERT_EQ(store.WriteStampObject(device, "AB", bytes_of("xyz"), true), 0);
  EXPECT_EQ(file_text(files / std::to_string(65 + 16 * 66)), std::string("\x03\0\0\0xyz", 7));
  const std::string index_entries = "<ABV,V1121,3>";
  EXPECT_EQ(file_text(files / "785"), std::string("\x0d\0\0\0", 4) + index_entries);

  // QA shares AB's file: it is refused before anything is written.
  EXPECT_EQ(store.WriteStampObject(device, "QA", bytes_of("other"), true), CSS_ERR_KEY_UNKNOWN);
  EXPECT_EQ(read(device, "AB").second, bytes_of("xyz"));
  EXPECT_EQ(read(device, "QA").first, CSS_ERR_NO_SEAL_ON_KEY);

  // Changes go through the journal file 784, which is gone once they are done; the name whose
  // sum is the journal's id is refused.
  EXPECT_FALSE(std::filesystem::exists(files / "784"));
  EXPECT_EQ(store.WriteStampObject(device, "0.", bytes_of("s"), true), CSS_ERR_KEY_UNKNOWN);

  // The name whose sum is the index's id is kept in file 786.
  ASSERT_EQ(store.WriteStampObject(device, "!/", bytes_of("s"), true), 0);
  EXPECT_TRUE(std::filesystem::exists(files / "786"));

  // 29,996 bytes fit; one more does not.
  EXPECT_EQ(store.WriteStampObject(device, "BIG", Bytes(29'997, 7), true), CSS_ERR_KEY_UNKNOWN);
  ASSERT_EQ(store.WriteStampObject(device, "BIG", Bytes(29'996, 7), true), 0);
  EXPECT_EQ(std::filesystem::file_size(files / std::to_string(keys::StampFileId("BIG"))), 30'000u);

  // The index stays within 1024 bytes: the write that would pass it is refused whole.
  int added = 0;
  int32_t rc = 0;
  for (; added < 100; ++added) {
    rc = store.WriteStampObject(device, "SEAL-" + std::to_string(1000 + added), bytes_of("v"), true);
    if (rc != 0) break;
  }
  EXPECT_EQ(rc, CSS_ERR_KEY_UNKNOWN);
  EXPECT_LE(std::filesystem::file_size(files / "785"), 1024u);
  EXPECT_FALSE(std::filesystem::exists(files / std::to_string(keys::StampFileId("SEAL-" + std::to_string(1000 + added)))));
  int32_t count = 0;
  names(device, &count);
  EXPECT_EQ(count, 3 + added);
}

TEST(HaiTaiStampFiles, DamagedIndexCountsAsEmpty) {
  KeyRig rig(KeyKind::HaiTaiFile);
  StampStore& store = stamp_store();
  int32_t device = 0;
  ASSERT_EQ(store.ConnectDev(device), 0);
  ASSERT_EQ(store.WriteStampObject(device, "AB", bytes_of("xyz"), true), 0);
  const auto index = rig.haitai_key_folder() / "files" / "785";
  std::ofstream(index, std::ios::binary | std::ios::trunc) << std::string("\x40\0\0\0<ABV,V1121,3>", 17);
  int32_t count = -1;
  EXPECT_EQ(names(device, &count), "");
  EXPECT_EQ(count, 0);
}

TEST(PkcsStampObjects, EmptyTokenListsNothingAndForeignObjectsAreIgnored) {
  KeyRig rig(KeyKind::SoftHsmWatchData);
  // Objects of other applications: another label, and one with empty label and name.
  rig.hsm()->add_data_object({"OtherApp", "SEAL-1", "not a seal"});
  rig.hsm()->add_data_object({"", "", "anything"});
  StampStore& store = stamp_store();
  int32_t device = 0;
  ASSERT_EQ(store.ConnectDev(device), 0);
  EXPECT_EQ(names(device), "error " + std::to_string(CSS_ERR_NO_SEAL_ON_KEY));
  EXPECT_EQ(read(device, "SEAL-1").first, CSS_ERR_NO_SEAL_ON_KEY);

  // A stored seal is a public token object labelled "Pelor" and named by its identifier.
  ASSERT_EQ(store.WriteStampObject(device, "SEAL-1", bytes_of("seal bytes"), true), 0);
  store.DisconnectDev(device);
  int stored = 0;
  for (const testkit::DataObject& object : rig.hsm()->data_objects()) {
    if (object.label != "Pelor") continue;
    ++stored;
    EXPECT_EQ(object.application, "SEAL-1");
    EXPECT_EQ(object.value, "seal bytes");
    EXPECT_FALSE(object.private_object);
  }
  EXPECT_EQ(stored, 1);
}

TEST(PkcsStampObjects, ANameStoredWithItsTerminatorIsListedReadAndDeleted) {
  KeyRig rig(KeyKind::SoftHsmWatchData);
  rig.hsm()->add_data_object({"Pelor", std::string("SEAL-Z\0", 7), "z bytes"});
  StampStore& store = stamp_store();
  int32_t device = 0;
  ASSERT_EQ(store.ConnectDev(device), 0);
  EXPECT_EQ(names(device), "SEAL-Z\r\n");
  EXPECT_EQ(read(device, "SEAL-Z"), std::make_pair(0, bytes_of("z bytes")));
  EXPECT_EQ(store.DeleteStampObject(device, "SEAL-Z"), 0);
  EXPECT_EQ(read(device, "SEAL-Z").first, CSS_ERR_NO_SEAL_ON_KEY);
  store.DisconnectDev(device);
}

TEST(HaiTaiStampFiles, DeletingAnUnlistedNameDeletesItsFileUnlessAListedNameOwnsIt) {
  KeyRig rig(KeyKind::HaiTaiFile);
  StampStore& store = stamp_store();
  int32_t device = 0;
  ASSERT_EQ(store.ConnectDev(device), 0);
  ASSERT_EQ(store.WriteStampObject(device, "AB", bytes_of("xyz"), true), 0);
  // A stamp file without index entry, as an interrupted write of another build leaves it: it stamps.
  const auto orphan = rig.haitai_key_folder() / "files" / std::to_string(keys::StampFileId("ORPHAN"));
  std::ofstream(orphan, std::ios::binary) << std::string("\x04\0\0\0left", 8);
  EXPECT_EQ(read(device, "ORPHAN").second, bytes_of("left"));

  EXPECT_EQ(store.DeleteStampObject(device, "ORPHAN"), 0);
  EXPECT_FALSE(std::filesystem::exists(orphan));
  EXPECT_EQ(read(device, "ORPHAN").first, CSS_ERR_NO_SEAL_ON_KEY);
  // QA is not listed, and its file is AB's seal: it stays.
  EXPECT_EQ(store.DeleteStampObject(device, "QA"), 0);
  EXPECT_EQ(read(device, "AB").second, bytes_of("xyz"));
  EXPECT_EQ(names(device), "AB\r\n");
}

// The key is pulled out after each file change of an operation in turn (the stand-ins cut the
// write they stop at in half). Whatever step it stopped at, the key then holds the old seal or the
// new one, listed under its name, and the other seals as they were.
class InterruptedKeyChange : public ::testing::TestWithParam<KeyKind> {};

TEST_P(InterruptedKeyChange, LeavesTheOldOrTheNewSealAndEveryOtherSeal) {
  KeyRig rig(GetParam());
  StampStore& store = stamp_store();
  int32_t device = 0;
  ASSERT_EQ(store.ConnectDev(device), 0);
  ASSERT_EQ(store.WriteStampObject(device, "OTHER", bytes_of("other seal"), true), 0);
  const Bytes old_seal = bytes_of("old seal");
  const Bytes new_seal = bytes_of("new seal, longer than the old one");
  struct Operation {
    const char* name;
    std::function<int32_t()> run;
    Bytes after;  // the seal once the operation is done; empty: deleted
  } operations[] = {
      {"replace", [&] { return store.WriteStampObject(device, "SEAL-1", new_seal, true); }, new_seal},
      {"delete", [&] { return store.DeleteStampObject(device, "SEAL-1"); }, Bytes{}},
  };
  for (const Operation& op : operations) {
    int changes = 0;
    for (;; ++changes) {
      SCOPED_TRACE(std::string(op.name) + ", key pulled after " + std::to_string(changes) + " changes");
      ASSERT_EQ(store.WriteStampObject(device, "SEAL-1", old_seal, true), 0);
      rig.pull_key_after(changes);
      const int32_t rc = op.run();
      rig.plug_key_back();
      store.cache().clear();  // what another process finds on the key

      const auto [read_rc, seal] = read(device, "SEAL-1");
      if (rc == 0) EXPECT_EQ(seal, op.after);
      EXPECT_TRUE(seal == old_seal || seal == op.after)
          << read_rc << " " << std::string(seal.begin(), seal.end());
      EXPECT_EQ(read(device, "OTHER").second, bytes_of("other seal"));
      const std::string listed = names(device);
      EXPECT_NE(listed.find("OTHER\r\n"), std::string::npos) << listed;
      EXPECT_EQ(listed.find("SEAL-1\r\n") != std::string::npos, !seal.empty()) << listed;
      if (rc == 0) break;
      EXPECT_EQ(rc, CSS_ERR_KEY_UNKNOWN);
      ASSERT_LT(changes, 20);
    }
    // The HaiTai operations take several changes, each of which was cut once.
    if (GetParam() == KeyKind::HaiTaiFile) EXPECT_GE(changes, 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, InterruptedKeyChange, ::testing::Values(KeyKind::HaiTaiFile, KeyKind::Bjca),
                         [](const auto& info) {
                           return std::string(info.param == KeyKind::Bjca ? "Bjca" : "HaiTaiFile");
                         });

}  // namespace
}  // namespace seal::signing::testing
