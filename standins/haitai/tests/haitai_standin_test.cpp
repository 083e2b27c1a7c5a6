// The HaiTai stand-in as the seal library calls it: loaded by path, called through the bound
// call forms.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/dynlib/dynlib.h"
#include "seal/keys/haitai_api.h"
#include "testkit/keys/key_machine.h"

namespace {

struct HaiTai {
  platform::DynLib library = platform::DynLib::open_path(testkit::HaiTaiKeys::library_path());
  template <class Fn>
  Fn* operator()(const char* name) const {
    Fn* fn = library.function<Fn>(name);
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }
};

TEST(HaiTaiStandin, ListsReadersAndReportsKeyPresence) {
  testkit::KeyMachine machine;
  testkit::HaiTaiKeys keys(machine.haitai_root());
  keys.add_reader("Reader B");
  // Reader A gets an inserted key, while Reader B is only an empty reader; the listing below still
  // puts A first.
  keys.insert_key("Reader A", "SN-A", {{0x3, "only"}});
  HaiTai hs;

  // A first call with a null buffer only reports the needed size and the reader count.
  uint32_t size = 0, count = 0;
  ASSERT_EQ(hs.operator()<HSListReaders_t>("HSListReaders")(nullptr, &size, &count), 0u);
  EXPECT_EQ(count, 2u);
  std::string list(size, '?');
  // A capacity one byte short of the reported size must be refused.
  uint32_t short_size = size - 1;
  EXPECT_NE(hs.operator()<HSListReaders_t>("HSListReaders")(list.data(), &short_size, &count), 0u);
  ASSERT_EQ(hs.operator()<HSListReaders_t>("HSListReaders")(list.data(), &size, &count), 0u);
  // Each name is zero-terminated and the list ends with one more zero: 9 + 9 + 1 = 19 bytes.
  EXPECT_EQ(list, std::string("Reader A\0Reader B\0\0", 19));

  uint32_t state = 0;
  auto get_state = hs.operator()<HSGetDevState_t>("HSGetDevState");
  // A reader holding a key reports kHsKeyPresent, an empty reader succeeds with some other state,
  // and an unknown reader fails.
  EXPECT_EQ(get_state("Reader A", &state), 0u);
  EXPECT_EQ(state, kHsKeyPresent);
  EXPECT_EQ(get_state("Reader B", &state), 0u);
  EXPECT_NE(state, kHsKeyPresent);
  EXPECT_NE(get_state("Reader C", &state), 0u);

  HsHandle device = nullptr;
  // Connecting needs a key in the reader, so the empty Reader B is refused.
  EXPECT_NE(hs.operator()<HSConnectDev_t>("HSConnectDev")("Reader B", &device), 0u);
  ASSERT_EQ(hs.operator()<HSConnectDev_t>("HSConnectDev")("Reader A", &device), 0u);
  char name[4] = {};
  uint32_t length = sizeof name, flags = 0;
  auto container_name = hs.operator()<HSGetContainerName_t>("HSGetContainerName");
  EXPECT_NE(container_name(device, 0, name, &length, &flags), 0u);  // "only" needs 5 bytes
  // The failed call still reports the size it needs, counting the terminator.
  EXPECT_EQ(length, 5u);
  char wide[128] = {};
  length = sizeof wide;
  ASSERT_EQ(container_name(device, 0, wide, &length, &flags), 0u);
  EXPECT_STREQ(wide, "only");
  // On success the length leaves out the terminator (4 for "only"), and the flags carry the 0x3
  // given to insert_key.
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(flags, 0x3u);
  hs.operator()<HSDisconnectDev_t>("HSDisconnectDev")(device);
}

TEST(HaiTaiStandin, FilesNeedATransactionAndKeepTheirSize) {
  testkit::KeyMachine machine;
  testkit::HaiTaiKeys keys(machine.haitai_root());
  keys.insert_key("R", "SN", {});
  HaiTai hs;
  HsHandle device = nullptr;
  ASSERT_EQ(hs.operator()<HSConnectDev_t>("HSConnectDev")("R", &device), 0u);
  auto create = hs.operator()<HSCreateFile_t>("HSCreateFile");
  auto write = hs.operator()<HSWriteFile_t>("HSWriteFile");
  auto read = hs.operator()<HSReadFile_t>("HSReadFile");
  auto remove = hs.operator()<HSDeleteFile_t>("HSDeleteFile");
  auto exists = hs.operator()<HSHasFileExist_t>("HSHasFileExist");
  // The read below reports 8 bytes and the file on disk holds 8, matching the 8 among these
  // attributes.
  const HsFileAttributes attributes{{0x311, 0, 0, 0, 8, 0, 0}};

  EXPECT_NE(create(device, attributes), 0u);  // no transaction yet
  ASSERT_EQ(hs.operator()<HSBeginTransaction_t>("HSBeginTransaction")(device), 0u);
  char serial[32] = {};
  ASSERT_EQ(hs.operator()<HSGetSerial_t>("HSGetSerial")(device, serial), 0u);
  EXPECT_STREQ(serial, "SN");

  EXPECT_NE(exists(device, 0x311), 0u);
  ASSERT_EQ(create(device, attributes), 0u);
  // Creating the same id again answers kHsFileExists rather than some other failure code.
  EXPECT_EQ(create(device, attributes), kHsFileExists);
  EXPECT_EQ(exists(device, 0x311), 0u);
  const uint8_t data[] = {1, 2, 3, 4};
  // Four bytes at offset 2 fill bytes 2 to 5 of the 8-byte file; at offset 6 they would reach byte
  // 10, past the end.
  EXPECT_EQ(write(device, 0x311, 2, data, 4), 0u);
  EXPECT_NE(write(device, 0x311, 6, data, 4), 0u);  // files never grow
  uint8_t buffer[16] = {};
  uint32_t length = sizeof buffer;
  // Reading from offset 0 into 16 bytes returns the whole file, so length shrinks to 8 and bytes
  // never written read as zero.
  ASSERT_EQ(read(device, 0x311, 0, buffer, &length), 0u);
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), std::string("\0\0\1\2\3\4\0\0", 8));

  std::ifstream on_disk(keys.key_folder("R") / "files" / "785", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(on_disk), {}).size(), 8u);

  EXPECT_EQ(remove(device, 0x311), 0u);
  // Deleting the same id a second time fails because the file is already gone.
  EXPECT_NE(remove(device, 0x311), 0u);
  // The handle stays open, yet the create after unplugging must fail.
  keys.unplug("R");
  EXPECT_NE(create(device, attributes), 0u);  // the key left the reader
  hs.operator()<HSEndTransaction_t>("HSEndTransaction")(device);
  hs.operator()<HSDisconnectDev_t>("HSDisconnectDev")(device);
}

TEST(HaiTaiStandin, VariantWithoutSerialLacksOnlyHSGetSerial) {
  platform::DynLib full = platform::DynLib::open_path(testkit::HaiTaiKeys::library_path());
  platform::DynLib without =
      platform::DynLib::open_path(testkit::HaiTaiKeys::library_without_serial_path());
  EXPECT_NE(full.symbol("HSGetSerial"), nullptr);
  EXPECT_EQ(without.symbol("HSGetSerial"), nullptr);
  EXPECT_NE(without.symbol("HSListReaders"), nullptr);
}

}  // namespace
