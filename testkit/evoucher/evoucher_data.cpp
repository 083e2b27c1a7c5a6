/*
 * Loads a test data set described by a dataset.xml manifest. One pass over the root's children
 * fills an EvoucherData from config, template and voucher elements, reading each file an attribute
 * names relative to the manifest's folder. Vouchers and templates are then found by linear search
 * on their key fields, and voucher_text gives a voucher's XML in GBK, base64-encoded. An
 * unreadable file, a malformed manifest or a non-integer attribute throws platform::Error.
 */
#include "testkit/evoucher/evoucher_data.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/base/error.h"
#include "platform/codepage/codepage.h"
#include "platform/text/base64_text.h"

namespace testkit::evoucher {
namespace {

using platform::Error;
using platform::ErrorKind;

// Reads the file as raw bytes, with no newline or encoding translation.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(ErrorKind::System, "cannot read data set file " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Returns fallback only when the attribute is absent. An attribute that is present but empty gives
// the empty string.
std::string attribute(xmlNodePtr node, const char* name, const char* fallback = "") {
  xmlChar* value = xmlGetNoNsProp(node, BAD_CAST name);
  std::string text = value ? reinterpret_cast<const char*>(value) : fallback;
  xmlFree(value);
  return text;
}

bool named(xmlNodePtr node, const char* name) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// An absent attribute reads as "0". A present one must parse to its last character and fit in
// int32, so "2024x" or an empty value throws Format.
int32_t integer_attribute(xmlNodePtr node, const char* name) {
  const std::string text = attribute(node, name, "0");
  try {
    size_t used = 0;
    const long value = std::stol(text, &used);
    if (used == text.size() && value >= INT32_MIN && value <= INT32_MAX) return static_cast<int32_t>(value);
  } catch (const std::exception&) {
  }
  throw Error(ErrorKind::Format, std::string("data set attribute ") + name + " is not an integer: " + text);
}

// An optional file attribute: the file's content, or empty when the attribute is absent.
std::string file_attribute(xmlNodePtr node, const char* name, const std::filesystem::path& directory) {
  const std::string relative = attribute(node, name);
  // An empty attribute value is treated like an absent one and reads no file.
  return relative.empty() ? std::string() : read_file(directory / relative);
}

}  // namespace

// Returns the first voucher matching all four key fields, or nullptr. The pointer points into
// vouchers and stays valid only until that vector changes.
const VoucherEntry* EvoucherData::find_voucher(const std::string& adm_div_code, int32_t st_year,
                                               const std::string& vt_code,
                                               const std::string& voucher_no) const {
  for (const VoucherEntry& voucher : vouchers) {
    if (voucher.adm_div_code == adm_div_code && voucher.st_year == st_year && voucher.vt_code == vt_code &&
        voucher.voucher_no == voucher_no) {
      return &voucher;
    }
  }
  return nullptr;
}

const TemplateEntry* EvoucherData::find_template(const std::string& rg_code,
                                                 const std::string& voucher_type) const {
  for (const TemplateEntry& entry : templates) {
    if (entry.rg_code == rg_code && entry.voucher_type == voucher_type) return &entry;
  }
  return nullptr;
}

std::string voucher_text(const VoucherEntry& voucher) {
  // Converts the UTF-8 XML to GBK bytes, then base64-encodes them.
  return platform::encode_base64(platform::utf8_to_gbk(voucher.voucher_xml));
}

EvoucherData load_dataset(const std::filesystem::path& directory) {
  const std::string manifest = read_file(directory / "dataset.xml");
  // XML_PARSE_NONET stops network fetches during parsing, and XML_PARSE_NOERROR keeps parse errors
  // from being printed. A failed parse leaves doc null, which the root check below reports as
  // malformed.
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
      xmlReadMemory(manifest.data(), static_cast<int>(manifest.size()), nullptr, nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR),
      xmlFreeDoc);
  xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (root == nullptr || !named(root, "dataset")) {
    throw Error(ErrorKind::Format,
                "data set manifest " + (directory / "dataset.xml").string() + " is malformed");
  }
  EvoucherData data;
  // Elements other than config, template and voucher are skipped, as are text and comment nodes. A
  // repeated config overwrites earlier values, while templates and vouchers are appended in
  // document order.
  for (xmlNodePtr node = root->children; node; node = node->next) {
    if (named(node, "config")) {
      // Each field's current default serves as the fallback, so an absent attribute keeps it.
      // estampServerUrl has no such fallback and becomes empty, and an absent errModeFlag becomes
      // 0.
      data.esign_provider = attribute(node, "esignProvider", data.esign_provider.c_str());
      data.estamp_provider = attribute(node, "estampProvider", data.estamp_provider.c_str());
      data.estamp_server_url = attribute(node, "estampServerUrl");
      data.server_date = attribute(node, "serverDate", data.server_date.c_str());
      data.server_time = attribute(node, "serverTime", data.server_time.c_str());
      data.err_mode_flag = integer_attribute(node, "errModeFlag");
      data.sure_conf_file = file_attribute(node, "sureConfFile", directory);
    } else if (named(node, "template")) {
      data.templates.push_back({attribute(node, "rgCode"), attribute(node, "voucherType"),
                                file_attribute(node, "file", directory)});
    } else if (named(node, "voucher")) {
      VoucherEntry voucher;
      voucher.adm_div_code = attribute(node, "admDivCode");
      voucher.st_year = integer_attribute(node, "stYear");
      voucher.vt_code = attribute(node, "vtCode");
      voucher.voucher_no = attribute(node, "voucherNo");
      voucher.sign_no = attribute(node, "signNO", "1");
      voucher.is_cancel = attribute(node, "isCancel");
      voucher.voucher_xml = file_attribute(node, "voucher", directory);
      voucher.voucher_data_xml = file_attribute(node, "data", directory);
      // Seal and signature children are kept in document order, and a child without a file
      // attribute gets empty content.
      for (xmlNodePtr child = node->children; child; child = child->next) {
        if (named(child, "seal"))
          voucher.seals.push_back({attribute(child, "No"), file_attribute(child, "file", directory)});
        if (named(child, "signature")) voucher.signatures.push_back(file_attribute(child, "file", directory));
      }
      data.vouchers.push_back(std::move(voucher));
    }
  }
  return data;
}

const std::filesystem::path& default_dataset_directory() {
  // EVOUCHER_DATA_DIR is a compile-time definition. The path is built once, on the first call, and
  // the same object is returned after that.
  static const std::filesystem::path directory = EVOUCHER_DATA_DIR;
  return directory;
}

EvoucherData load_default_dataset() { return load_dataset(default_dataset_directory()); }

}  // namespace testkit::evoucher
