/*
 * Drives MiddlewareDiscovery through a DiscoveryRig: each test installs simulated libraries,
 * registry entries, readers or devices on the rig, runs DetectMiddleware or detect_later, and
 * checks the state it leaves, such as kind, provider name, loaded library, reader choice and the
 * serial the rig reads back. The rig's clock decides whether a detection trusts what it found
 * earlier or re-validates it, so tests advance it past kMiddlewareTrustSeconds or
 * kBjcaDeviceTrustSeconds to force a re-read. Later tests move from detection to selection: the
 * reader and container choice for MiddlewareKind::HaiTaiFile, BJCA device and user selection, and
 * FindCertificate on what was detected.
 */
#include "seal/keys/middleware_discovery.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/csp/csp.h"
#include "seal/include/pelorfin.h"
#include "seal/keys/tests/discovery_rig.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/softhsm/softhsm_token.h"

namespace seal::keys {
namespace {

using testing::DiscoveryRig;
using testkit::HaiTaiContainer;

// Container flag masks. The cases below show that a container needs both bits of a mask: kClass1 |
// 0x10 still counts as class 1, while 0x1 or 0x10000 alone is not usable.
constexpr uint32_t kClass1 = 0x3;
constexpr uint32_t kClass2 = 0x30000;

// With no usable middleware the state holds no library, kind None and an empty provider name, and
// the rig's serial read returns the text of CSS_ERR_NO_DRIVER instead of a serial.
TEST(MiddlewareDiscovery, NothingInstalledLeavesTheRecordEmpty) {
  DiscoveryRig rig;
  // A library under the PKCS#11 name that is no PKCS#11 module is unloaded by BindPkcs11.
  rig.machine.map_library(kHaiTaiPkcs11Library, testkit::HaiTaiKeys::library_path());
  rig.discovery.DetectMiddleware();
  EXPECT_FALSE(rig.state().library.has_value());
  EXPECT_EQ(rig.state().kind, MiddlewareKind::None);
  EXPECT_EQ(rig.state().provider_name, "");
  EXPECT_EQ(rig.serial(), "error " + std::to_string(CSS_ERR_NO_DRIVER));
}

// Every case reaches the same SoftHsmToken through a different installation, so the serial must
// always equal hsm.serial(). Only the recorded kind and provider name differ. install_watchdata's
// second argument picks the installation, and indexes 0, 3 and 5 all end as WatchDataPkcs11.
TEST(MiddlewareDiscovery, FindsSoftHsmTokenAsEachPkcs11Kind) {
  struct Case {
    const char* name;
    std::function<std::string(const testkit::KeyMachine&)> install;  // -> provider name
    MiddlewareKind kind;
  };
  const Case cases[] = {
      {"HaiTai PKCS#11",
       [](auto& m) {
         testkit::install_haitai_pkcs11(m);
         return std::string(kHaiTaiProviderName);
       },
       MiddlewareKind::HaiTaiPkcs11},
      {"first WatchData installation", [](auto& m) { return testkit::install_watchdata(m, 0); },
       MiddlewareKind::WatchDataPkcs11},
      {"fourth WatchData installation alone",
       [](auto& m) { return testkit::install_watchdata(m, 3); }, MiddlewareKind::WatchDataPkcs11},
      {"CFCA installation", [](auto& m) { return testkit::install_watchdata(m, 5); },
       MiddlewareKind::WatchDataPkcs11},
  };
  // One token serves all cases. A fresh rig per case keeps one case's detected state from carrying
  // into the next.
  testkit::SoftHsmToken hsm;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiscoveryRig rig;
    std::string provider = c.install(rig.machine);
    rig.discovery.DetectMiddleware();
    EXPECT_EQ(rig.state().kind, c.kind);
    EXPECT_EQ(rig.state().provider_name, provider);
    EXPECT_EQ(rig.serial(), hsm.serial());
  }
}

// The trust window is inclusive: after exactly kMiddlewareTrustSeconds the earlier result is
// reused without touching the token. After one more second it is re-validated, the removal is seen
// and the library is released.
TEST(MiddlewareDiscovery, TrustWindowHidesRemovalUntilItEndsAndReplugIsFound) {
  testkit::SoftHsmToken hsm;
  DiscoveryRig rig;
  testkit::install_haitai_pkcs11(rig.machine);
  rig.discovery.DetectMiddleware();
  ASSERT_EQ(rig.state().kind, MiddlewareKind::HaiTaiPkcs11);

  testkit::unplug_token(hsm);
  rig.clock += kMiddlewareTrustSeconds;  // still inside the window: nothing is re-read
  rig.discovery.DetectMiddleware();
  EXPECT_EQ(rig.state().kind, MiddlewareKind::HaiTaiPkcs11);
  EXPECT_TRUE(rig.state().library.has_value());

  // The window is now exceeded by one second, so this detection re-reads the serial.
  rig.clock += 1;
  rig.discovery.DetectMiddleware();
  EXPECT_EQ(rig.state().kind, MiddlewareKind::None);
  EXPECT_FALSE(rig.state().library.has_value());

  testkit::plug_token(hsm);
  rig.discovery.DetectMiddleware();  // nothing loaded: searched at once
  EXPECT_EQ(rig.state().kind, MiddlewareKind::HaiTaiPkcs11);
  EXPECT_EQ(rig.serial(), hsm.serial());
}

TEST(MiddlewareDiscovery, RepeatedRevalidationKeepsModuleUsableForOtherUsers) {
  testkit::SoftHsmToken hsm;
  testkit::DemoPki pki;
  testkit::Identity user = pki.user("李四");
  // The key and certificate go into container "seal-key", which the provider context must still
  // list after all the detections below.
  hsm.import_key_with_certificate(user.pkey(), user.cert(), "seal-key", "\x01");
  DiscoveryRig rig;
  testkit::install_haitai_pkcs11(rig.machine);
  rig.discovery.DetectMiddleware();
  ASSERT_EQ(rig.state().kind, MiddlewareKind::HaiTaiPkcs11);

  // A provider context opened on the same module stays usable while detection initialises and
  // finalises the module around every serial read.
  auto context = platform::csp::CspContext::acquire(kHaiTaiProviderName, "");
  context.set_pin(platform::csp::kPpSignaturePin, hsm.user_pin());
  // Twenty-five rounds, so any loss of the context's session caused by detection would show up in
  // the checks after the loop.
  for (int i = 0; i < 25; ++i) {
    rig.detect_later();
    ASSERT_EQ(rig.state().kind, MiddlewareKind::HaiTaiPkcs11) << "detection " << i;
  }
  // Both calls go through the context opened before the loop. They still find the container and
  // its signature certificate.
  EXPECT_EQ(context.container_names(), std::vector<std::string>{"seal-key"});
  EXPECT_FALSE(context.user_key(platform::csp::kAtSignature).certificate().empty());
}

// Each case reaches the file API library by a different route. The checks are the recorded library
// and provider names, and that every route reads the same key serial.
TEST(MiddlewareDiscovery, HaiTaiLibraryRoutes) {
  struct Case {
    const char* name;
    std::function<void(DiscoveryRig&)> install;
    std::string library_name, provider_name;
  };
  const Case cases[] = {
      {"remembered name", [](DiscoveryRig& r) { r.install_haitai_file_api(); }, "GEA20079.dll",
       "HaiTai Cryptographic Service Provider 20079"},
      {"realPath of a registered provider",
       [](DiscoveryRig& r) {
         r.machine.register_provider("HaiTai Demo CSP", 1, "C:\\Windows\\system32\\HTDEMO.dll", "");
         r.install_haitai_file_api("HTDEMO.dll");
       },
       "HTDEMO.dll", "HaiTai Demo CSP"},
      {"realPath library without HSGetSerial serves through its A sibling",
       [](DiscoveryRig& r) {
         r.machine.register_provider("HaiTai Demo CSP", 1, "C:\\Windows\\system32\\HTWCSP.dll", "");
         r.machine.map_library("HTWCSP.dll", testkit::HaiTaiKeys::library_without_serial_path());
         // The registered library lacks HSGetSerial, so the serial is read through HTACSP.dll, but
         // the recorded library name stays HTWCSP.dll.
         r.install_haitai_file_api("HTACSP.dll");
       },
       "HTWCSP.dll", "HaiTai Demo CSP"},
      {"realPath file name longer than the remembered name can hold is passed over",
       [](DiscoveryRig& r) {
         // 60 characters plus ".dll" make a 64-character name that cannot be remembered, so
         // provider A is skipped and the later provider B is taken.
         const std::string long_name = std::string(60, 'L') + ".dll";  // 64 characters
         r.machine.register_provider("A HaiTai CSP", 1, "C:\\x\\" + long_name, "");
         r.install_haitai_file_api(long_name);
         r.machine.register_provider("B HaiTai CSP", 1, "C:\\x\\HTB.dll", "");
         r.install_haitai_file_api("HTB.dll");
       },
       "HTB.dll", "B HaiTai CSP"},
      {"HTCSPApi.dll", [](DiscoveryRig& r) { r.install_haitai_file_api(kHaiTaiCspLibrary); },
       "GEA20079.dll", kHaiTaiProviderName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiscoveryRig rig;
    // One class 1 container is enough for a usable key. It is inserted before install so every
    // route finds serial HT0001.
    rig.haitai.insert_key("Reader 1", "HT0001", {{kClass1, "container"}});
    c.install(rig);
    rig.discovery.DetectMiddleware();
    EXPECT_EQ(rig.state().kind, MiddlewareKind::HaiTaiFile);
    EXPECT_EQ(rig.state().hs_library_name, c.library_name);
    EXPECT_EQ(rig.state().hs_provider_name, c.provider_name);
    EXPECT_EQ(rig.state().provider_name, c.provider_name);
    EXPECT_EQ(rig.serial(), "HT0001");

    // Unplugged and plugged back: found again by the remembered name.
    rig.haitai.unplug("Reader 1");
    // Once the reader is empty, re-validation must drop the kind to None. The immediate
    // DetectMiddleware after replugging must then find the key again.
    rig.detect_later();
    EXPECT_EQ(rig.state().kind, MiddlewareKind::None);
    rig.haitai.plug("Reader 1");
    rig.discovery.DetectMiddleware();
    EXPECT_EQ(rig.state().kind, MiddlewareKind::HaiTaiFile);
    EXPECT_EQ(rig.serial(), "HT0001");
  }
}

// The scan visits readers in order and takes the first with a usable container. Inside a reader a
// class 2 container wins and stops the scan, and otherwise the first class 1 is kept. For example,
// containers {c1: class 1, c2: class 2} give c2 at index 1.
TEST(MiddlewareDiscovery, HaiTaiReaderAndContainerChoice) {
  struct Reader {
    std::string name;
    bool key_present;
    std::vector<HaiTaiContainer> containers;
  };
  struct Case {
    const char* name;
    std::vector<Reader> readers;
    std::string reader, container;  // empty reader: no HaiTai key is taken
    int32_t index;
  };
  const Case cases[] = {
      {"class 2 beats an earlier class 1",
       {{"R1", true, {{kClass1, "c1"}, {kClass2, "c2"}}}}, "R1", "c2", 1},
      {"first class 2 ends the scan", {{"R1", true, {{kClass2 | kClass1, "a"}, {kClass2, "b"}}}},
       "R1", "a", 0},
      {"first of equal class 1", {{"R1", true, {{kClass1, "a"}, {kClass1 | 0x10, "b"}}}}, "R1",
       "a", 0},
      {"partial flags are not usable", {{"R1", true, {{0x1, "x"}, {0x10000, "y"}}}}, "", "", -1},
      {"first usable reader wins over a later class 2",
       {{"R1", true, {{kClass1, "a"}}}, {"R2", true, {{kClass2, "b"}}}}, "R1", "a", 0},
      {"empty reader and reader without containers are skipped",
       {{"R1", false, {}}, {"R2", true, {}}, {"R3", true, {{kClass2, "z"}}}}, "R3", "z", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiscoveryRig rig;
    rig.install_haitai_file_api();
    for (const Reader& reader : c.readers) {
      rig.haitai.add_reader(reader.name);
      // A reader with key_present false is added empty, which the last case uses to show that it
      // is skipped.
      if (reader.key_present) rig.haitai.insert_key(reader.name, "SN-" + reader.name, reader.containers);
    }
    rig.discovery.DetectMiddleware();
    const ReaderChoice& choice = rig.state().reader_choice;
    // With no usable container nothing is taken, so only the kind is checked and the choice fields
    // are left as they are.
    if (c.reader.empty()) {
      EXPECT_EQ(rig.state().kind, MiddlewareKind::None);
      continue;
    }
    EXPECT_EQ(rig.state().kind, MiddlewareKind::HaiTaiFile);
    EXPECT_EQ(choice.reader, c.reader);
    EXPECT_EQ(choice.container, c.container);
    EXPECT_EQ(choice.index, c.index);
    EXPECT_EQ(rig.serial(), "SN-" + c.reader);
  }
}

TEST(MiddlewareDiscovery, RememberedReaderChoiceIsVerifiedBeforeUse) {
  DiscoveryRig rig;
  rig.install_haitai_file_api();
  rig.haitai.insert_key("R1", "K1", {{kClass1, "old"}});
  rig.discovery.DetectMiddleware();
  ASSERT_EQ(rig.state().reader_choice.container, "old");

  // The key in R1 now holds another container at the remembered index: a full rescan.
  rig.haitai.insert_key("R1", "K1", {{kClass2, "new"}});
  // SelectReader returns the reader name. The container stored at the remembered index changed, so
  // the choice is rebuilt and now names "new".
  EXPECT_EQ(rig.discovery.SelectReader(), std::optional<std::string>("R1"));
  EXPECT_EQ(rig.state().reader_choice.container, "new");
}

// A BJCA device is taken only when exactly one is listed. With two it is refused like with none,
// and no library stays loaded.
TEST(MiddlewareDiscovery, BjcaIsTakenOnlyWithExactlyOneDevice) {
  struct Case {
    const char* name;
    std::vector<std::string> devices;
    bool registered_class;  // library named by the COM class registration instead of the default
    bool taken;
  };
  const Case cases[] = {
      {"no device", {}, false, false},
      {"one device", {"BJCA-0001"}, false, true},
      {"one device, library from the class registration", {"BJCA-0001"}, true, true},
      {"two devices", {"BJCA-0001", "BJCA-0002"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiscoveryRig rig;
    if (c.registered_class) {
      // The library path comes from the class registration, and that path is mapped to the
      // simulated device library.
      rig.machine.register_bjca_class("C:\\Program Files\\BJCA\\XTXApp.dll");
      rig.machine.map_library("C:\\Program Files\\BJCA\\XTXApp.dll",
                              testkit::BjcaDevices::library_path());
    } else {
      rig.install_bjca();
    }
    for (const auto& serial : c.devices) rig.bjca.add_device(serial, "1111");
    rig.discovery.DetectMiddleware();
    EXPECT_EQ(rig.state().library.has_value(), c.taken);
    if (!c.taken) {
      EXPECT_EQ(rig.state().kind, MiddlewareKind::None);
      continue;
    }
    EXPECT_EQ(rig.state().kind, MiddlewareKind::Bjca);
    EXPECT_EQ(rig.state().provider_name, kBjcaProviderName);
    EXPECT_EQ(rig.serial(), "BJCA-0001");
    // Devices added without the third argument are not recognised as SM2.
    EXPECT_FALSE(rig.state().bjca.sm2);
  }
}

TEST(MiddlewareDiscovery, BjcaDeviceSerialIsCutTo31BytesAndSm2IsRecognised) {
  DiscoveryRig rig;
  rig.install_bjca();
  const std::string long_serial(40, '7');
  rig.bjca.add_device(long_serial, "1111", "SM2 256");
  rig.discovery.DetectMiddleware();
  ASSERT_EQ(rig.state().kind, MiddlewareKind::Bjca);
  // A 40-character serial is stored cut to its first 31 characters.
  EXPECT_EQ(rig.serial(), std::string(31, '7'));
  EXPECT_TRUE(rig.state().bjca.sm2);
}

// Like the middleware window, the device window is inclusive. At exactly kBjcaDeviceTrustSeconds
// the unplugged device still counts (1). One second later it is re-checked, reported gone (0), and
// its serial is cleared.
TEST(MiddlewareDiscovery, BjcaDeviceIsTrustedForTwoSeconds) {
  DiscoveryRig rig;
  rig.install_bjca();
  rig.bjca.add_device("DEV1", "1111");
  rig.discovery.DetectMiddleware();
  ASSERT_EQ(rig.state().kind, MiddlewareKind::Bjca);
  rig.bjca.unplug("DEV1");
  rig.clock += kBjcaDeviceTrustSeconds;
  EXPECT_EQ(rig.discovery.BjcaCheckDevice(), 1);
  rig.clock += 1;
  EXPECT_EQ(rig.discovery.BjcaCheckDevice(), 0);
  EXPECT_EQ(rig.state().bjca.device_serial, "");
}

// A user entry belongs to the device only when the text after its first slash equals the device
// serial. Among matching entries a signing entry wins over an earlier encryption-only one, which
// is used only when no signing entry matches.
TEST(MiddlewareDiscovery, BjcaUserSelectionAndCertificate) {
  testkit::DemoPki pki;
  const testkit::Identity signer = pki.user("王五");
  const testkit::Identity other = pki.user("赵六");
  // i2d_X509 allocates the DER buffer when given a null pointer. The bytes are copied out and the
  // buffer is released with OPENSSL_free.
  auto der = [](const testkit::Identity& id) {
    unsigned char* bytes = nullptr;
    int n = i2d_X509(id.cert(), &bytes);
    std::vector<uint8_t> out(bytes, bytes + n);
    OPENSSL_free(bytes);
    return out;
  };
  struct Entry {
    std::string entry, user_id;
    const testkit::Identity* sign;
    const testkit::Identity* encrypt;
  };
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::string user_id;  // empty: no user chosen
    const testkit::Identity* certificate;
  };
  const Case cases[] = {
      {"entry of another device is ignored",
       {{"a", "x/OTHER", &other, nullptr}, {"b", "wang/DEV1", &signer, nullptr}}, "wang/DEV1",
       &signer},
      {"signing entry beats an earlier encryption-only entry",
       {{"a", "enc/DEV1", nullptr, &other}, {"b", "sig/DEV1", &signer, nullptr}}, "sig/DEV1",
       &signer},
      {"encryption-only entry when no signing entry matches",
       {{"a", "enc/DEV1", nullptr, &other}}, "enc/DEV1", &other},
      {"text after the first slash must equal the serial", {{"a", "x/DEV1/more", &signer, nullptr}},
       "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiscoveryRig rig;
    rig.install_bjca();
    rig.bjca.add_device("DEV1", "1111");
    for (const Entry& e : c.entries)
      rig.bjca.add_user("DEV1", e.entry, e.user_id, "name of " + e.entry, e.sign, e.encrypt);
    rig.discovery.DetectMiddleware();
    ASSERT_EQ(rig.state().kind, MiddlewareKind::Bjca);
    KeyCertificate found;
    if (c.user_id.empty()) {
      // When no entry matches, no user is chosen and FindCertificate has no key to report.
      EXPECT_EQ(rig.discovery.BjcaSelectUser(), 0);
      EXPECT_EQ(rig.discovery.FindCertificate(found), CSS_ERR_NO_KEY);
      continue;
    }
    ASSERT_EQ(rig.discovery.BjcaSelectUser(), 1);
    EXPECT_EQ(rig.state().bjca.user_id, c.user_id);
    ASSERT_EQ(rig.discovery.FindCertificate(found), 0);
    EXPECT_EQ(found.der, der(*c.certificate));
    // BJCA certificates come back with key_spec 0, unlike the 2 (signature) or 1 (exchange) of
    // provider containers.
    EXPECT_EQ(found.key_spec, 0u);
  }
}

TEST(MiddlewareDiscovery, SwapsBetweenVendorsWithoutRestart) {
  testkit::SoftHsmToken hsm;
  // The token starts unplugged so the PKCS#11 route shows no key and the file API key in R1 is
  // what is found first.
  testkit::unplug_token(hsm);
  DiscoveryRig rig;
  rig.install_haitai_file_api();
  testkit::install_haitai_pkcs11(rig.machine);
  rig.install_bjca();

  rig.haitai.insert_key("R1", "HT-KEY", {{kClass1, "c"}});
  rig.discovery.DetectMiddleware();
  EXPECT_EQ(rig.state().kind, MiddlewareKind::HaiTaiFile);

  rig.haitai.unplug("R1");
  testkit::plug_token(hsm);
  // The HaiTai key is gone and the token is back. The next detection must notice the removal and
  // switch to HaiTaiPkcs11 in the same process.
  rig.detect_later();
  EXPECT_EQ(rig.state().kind, MiddlewareKind::HaiTaiPkcs11);
  EXPECT_EQ(rig.serial(), hsm.serial());

  testkit::unplug_token(hsm);
  rig.bjca.add_device("BJCA-9", "1111");
  rig.detect_later();
  EXPECT_EQ(rig.state().kind, MiddlewareKind::Bjca);
  EXPECT_EQ(rig.serial(), "BJCA-9");

  // A removed BJCA device is noticed by re-validation, so the HaiTai key is found again.
  rig.bjca.unplug("BJCA-9");
  rig.haitai.plug("R1");
  rig.detect_later();
  EXPECT_EQ(rig.state().kind, MiddlewareKind::HaiTaiFile);
  EXPECT_EQ(rig.serial(), "HT-KEY");
}

TEST(MiddlewareDiscovery, WatchDataSearchStopsAtFirstInstallationThatLoads) {
  testkit::SoftHsmToken hsm;
  testkit::unplug_token(hsm);  // the first installation loads but shows no key
  DiscoveryRig rig;
  testkit::install_watchdata(rig.machine, 0);
  testkit::install_watchdata(rig.machine, 1);
  rig.install_bjca();
  rig.bjca.add_device("BJCA-1", "1111");
  rig.discovery.DetectMiddleware();
  // The first installation loads but shows no key, and detection still goes on to BJCA.
  EXPECT_EQ(rig.state().kind, MiddlewareKind::Bjca);

  // Without BJCA the second installation is not tried either.
  rig.bjca.unplug("BJCA-1");
  rig.detect_later();
  EXPECT_EQ(rig.state().kind, MiddlewareKind::None);
}

TEST(MiddlewareDiscovery, TwoTokensDetectOnTheFirstSlot) {
  testkit::SoftHsmToken hsm;
  hsm.add_token("Second Key");
  DiscoveryRig rig;
  testkit::install_haitai_pkcs11(rig.machine);
  rig.discovery.DetectMiddleware();
  EXPECT_EQ(rig.state().kind, MiddlewareKind::HaiTaiPkcs11);
  std::string serial = rig.serial();
  // Either token's serial is accepted, since the test does not fix which of the two tokens the
  // first slot holds.
  EXPECT_TRUE(serial == hsm.serial(0) || serial == hsm.serial(1)) << serial;
}

TEST(MiddlewareDiscovery, CertificateFinderOnProviderContainers) {
  testkit::DemoPki pki;
  const testkit::Identity first = pki.user("甲");
  const testkit::Identity second = pki.user("乙");
  testkit::SoftHsmToken hsm;
  // The containers are named against the import order, so the expected "a-container" result
  // follows the listing order, not the import order.
  hsm.import_key_with_certificate(first.pkey(), first.cert(), "b-container", "\x0b");
  hsm.import_key_with_certificate(second.pkey(), second.cert(), "a-container", "\x0a");
  auto der = [](const testkit::Identity& id) {
    unsigned char* bytes = nullptr;
    int n = i2d_X509(id.cert(), &bytes);
    std::vector<uint8_t> out(bytes, bytes + n);
    OPENSSL_free(bytes);
    return out;
  };

  DiscoveryRig rig;
  testkit::install_haitai_pkcs11(rig.machine);
  KeyCertificate found;
  EXPECT_EQ(rig.discovery.FindCertificate(found), CSS_ERR_NO_DRIVER);  // nothing detected yet
  rig.discovery.DetectMiddleware();
  ASSERT_EQ(rig.state().kind, MiddlewareKind::HaiTaiPkcs11);

  // No container chosen: the first container (in listing order) with a signature key.
  ASSERT_EQ(rig.discovery.FindCertificate(found), 0);
  EXPECT_EQ(found.der, der(second));
  // key_spec 2 marks the signature key that was found.
  EXPECT_EQ(found.key_spec, 2u);
  EXPECT_EQ(found.container, "a-container");

  // A chosen container (the HaiTai reader choice) is used as named.
  rig.state().reader_choice.container = "b-container";
  ASSERT_EQ(rig.discovery.FindCertificate(found), 0);
  EXPECT_EQ(found.der, der(first));

  rig.state().reader_choice.container = "no such container";
  // A named container that does not exist gives CSS_ERR_NO_KEY, with no fallback to another
  // container.
  EXPECT_EQ(rig.discovery.FindCertificate(found), CSS_ERR_NO_KEY);
}

// install_haitai_file_key ties a reader, key serial, container and identity to the token.
// Detection records the default provider name and the container as the reader choice, and
// FindCertificate reads the certificate through that provider.
TEST(MiddlewareDiscovery, HaiTaiFileKeyCertificateThroughItsProvider) {
  testkit::DemoPki pki;
  const testkit::Identity owner = pki.user("丁");
  testkit::SoftHsmToken hsm;
  DiscoveryRig rig;
  testkit::install_haitai_file_key(rig.machine, rig.haitai, hsm, "Reader 1", "HT-77", "HT-container",
                                   owner);
  rig.discovery.DetectMiddleware();
  ASSERT_EQ(rig.state().kind, MiddlewareKind::HaiTaiFile);
  EXPECT_EQ(rig.state().provider_name, "HaiTai Cryptographic Service Provider 20079");
  EXPECT_EQ(rig.state().reader_choice.container, "HT-container");

  KeyCertificate found;
  ASSERT_EQ(rig.discovery.FindCertificate(found), 0);
  EXPECT_EQ(found.container, "HT-container");
  EXPECT_EQ(found.key_spec, 2u);
  unsigned char* bytes = nullptr;
  int n = i2d_X509(owner.cert(), &bytes);
  EXPECT_EQ(found.der, std::vector<uint8_t>(bytes, bytes + n));
  OPENSSL_free(bytes);
}

// The container holds only an exchange key, so FindCertificate falls back to it and reports
// key_spec 1.
TEST(MiddlewareDiscovery, CertificateFinderFallsBackToAnExchangeKey) {
  testkit::DemoPki pki;
  const testkit::Identity exchange = pki.user("丙");
  testkit::SoftHsmToken hsm;
  testkit::import_exchange_only_key(hsm, exchange.pkey(), exchange.cert(), "exchange", "\x0e");
  DiscoveryRig rig;
  testkit::install_haitai_pkcs11(rig.machine);
  rig.discovery.DetectMiddleware();
  ASSERT_EQ(rig.state().kind, MiddlewareKind::HaiTaiPkcs11);

  KeyCertificate found;
  ASSERT_EQ(rig.discovery.FindCertificate(found), 0);
  EXPECT_EQ(found.key_spec, 1u);
  EXPECT_EQ(found.container, "exchange");
  unsigned char* bytes = nullptr;
  int n = i2d_X509(exchange.cert(), &bytes);
  EXPECT_EQ(found.der, std::vector<uint8_t>(bytes, bytes + n));
  OPENSSL_free(bytes);
}

}  // namespace
}  // namespace seal::keys
