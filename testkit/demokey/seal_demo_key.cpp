// seal-demo-key: a demonstration USB key for the stamping demo, kept in one folder.
//
//   seal-demo-key FOLDER [PIN]
//
// Makes, under FOLDER:
//   softhsm/softhsm2.conf, softhsm/tokens/   a SoftHSM2 token "Demo Seal Key" (user PIN PIN,
//                                           default 123456) holding the owner's key pair and
//                                           certificate under one label and id
//   machine/                                the machine layout ($VOUCHER_ROOT): the token's module
//                                           installed as the first WatchData key middleware
//                                           (name map and provider entry)
//   issuer.pem, issuer-key.pem              the demo seal issuer (certificate and key)
//   owner.pem                               the key owner's certificate
// The caller then sets SOFTHSM2_CONF=FOLDER/softhsm/softhsm2.conf and VOUCHER_ROOT=FOLDER/machine.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "platform/csp/csp.h"
#include "platform/dynlib/dynlib.h"
#include "platform/paths/paths.h"
#include "seal/keys/middleware_discovery.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/pki/pki_writers.h"
#include "testkit/softhsm/softhsm_token.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: seal-demo-key FOLDER [PIN]\n";
    return 2;
  }
  const fs::path folder = fs::absolute(argv[1]);
  const std::string pin = argc == 3 ? argv[2] : "123456";
  try {
    fs::create_directories(folder);
    testkit::DemoPki pki;
    const testkit::Identity owner = pki.user("张三");
    testkit::write_file(folder / "issuer.pem", testkit::certificate_pem(pki.seal_issuer().cert()));
    testkit::write_file(folder / "issuer-key.pem", testkit::private_key_pem(pki.seal_issuer().pkey()));
    testkit::write_file(folder / "owner.pem", testkit::certificate_pem(owner.cert()));

    // The token is made in the fixture's own folder, then kept with its configuration here.
    std::string token_serial;
    {
      testkit::SoftHsmOptions options;
      options.user_pin = pin;
      testkit::SoftHsmToken hsm(options);
      hsm.import_key_with_certificate(owner.pkey(), owner.cert(), "seal-key", "\x01");
      token_serial = hsm.serial();
      fs::remove_all(folder / "softhsm");
      fs::create_directories(folder / "softhsm");
      fs::copy(hsm.directory() / "tokens", folder / "softhsm" / "tokens", fs::copy_options::recursive);
    }
    std::ofstream(folder / "softhsm" / "softhsm2.conf")
        << "directories.tokendir = " << (folder / "softhsm" / "tokens").string() << "\n"
        << "objectstore.backend = file\n"
        << "log.level = ERROR\n"
        << "slots.removable = false\n";

    platform::MachineLayout layout;
    layout.root = folder / "machine";
    layout.system_dir = layout.root / "system";
    layout.documents_dir = layout.root / "documents";
    layout.registry_root = layout.root / "registry";
    layout.drives['C'] = layout.root / "drive_c";
    for (const fs::path& dir : {layout.system_dir, layout.documents_dir, layout.registry_root, layout.drives['C']})
      fs::create_directories(dir);
    platform::set_machine(layout);
    const auto& installation = seal::keys::kWatchDataInstallations[0];
    const std::string windows_path = std::string("C:\\Windows\\system32") + installation.relative_path;
    platform::add_dll_mapping(layout.system_dir, windows_path, testkit::SoftHsmToken::module_path());
    platform::csp::register_provider({installation.provider_name, platform::csp::kProvRsaFull, "", windows_path});

    std::cout << "demo key: SoftHSM2 token \"Demo Seal Key\" serial " << token_serial << ", owner "
              << testkit::subject_text(owner.cert()) << "\n"
              << "demo key: installed as \"" << installation.provider_name << "\" in " << layout.root.string() << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "seal-demo-key: " << e.what() << '\n';
    return 1;
  }
}
