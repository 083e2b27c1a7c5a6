#pragma once
// The data set behind the e-voucher service simulator: vouchers with their signatures and
// seals, template documents per division and voucher type, and the service configuration.
// Texts are UTF-8 here; the simulator serves them in the encodings the service uses.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testkit::evoucher {

struct SealEntry {
  std::string no;      // the seal's number on the voucher ("No")
  std::string record;  // the seal record bytes
};

struct VoucherEntry {
  std::string adm_div_code;
  int32_t st_year = 0;
  std::string vt_code;
  std::string voucher_no;
  std::string sign_no = "1";
  std::string is_cancel;         // any non-empty text marks the voucher cancelled
  std::string voucher_xml;       // the voucher document (root "Voucher"), UTF-8
  std::string voucher_data_xml;  // its voucher data document (root "Root") for printing, UTF-8
  std::vector<SealEntry> seals;
  std::vector<std::string> signatures;  // PKCS#7 signed-data, DER bytes
};

struct TemplateEntry {
  std::string rg_code;
  std::string voucher_type;
  std::string document;  // the template document exactly as served (bytes)
};

struct EvoucherData {
  std::string esign_provider = "SURE";  // answer of getESignProviderInfo
  std::string estamp_provider = "ZK";   // answer of getEStampProvider
  std::string estamp_server_url;        // answer of getEStampServerUrl (as bytes)
  std::string sure_conf_file;           // sign-server client configuration text (UTF-8)
  std::string server_date = "2026-12-12";
  std::string server_time = "10:00:00";
  int32_t err_mode_flag = 0;
  std::vector<VoucherEntry> vouchers;
  std::vector<TemplateEntry> templates;

  const VoucherEntry* find_voucher(const std::string& adm_div_code, int32_t st_year,
                                   const std::string& vt_code, const std::string& voucher_no) const;
  const TemplateEntry* find_template(const std::string& rg_code, const std::string& voucher_type) const;
};

// The voucher text the service hands out for a voucher: base64 (no line breaks) of the GBK form
// of its voucher document. Signatures over a voucher sign exactly this text.
std::string voucher_text(const VoucherEntry& voucher);

// Reads "dataset.xml" of `directory` and the files it names (paths relative to the directory).
// Throws platform::Error (System for a missing file, Format for a malformed manifest).
EvoucherData load_dataset(const std::filesystem::path& directory);

// The data set shipped in testkit/evoucher/data.
const std::filesystem::path& default_dataset_directory();
EvoucherData load_default_dataset();

}  // namespace testkit::evoucher
