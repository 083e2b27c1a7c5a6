/*
 * Reads the sample templates and data files from the samples folder, and builds larger voucher
 * data and the base64 template document from them in code.
 */
#include "testkit/report/report_samples.h"

#include "testkit/core/artifacts.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/codepage/codepage.h"
#include "platform/text/base64_text.h"

namespace testkit {
namespace {

std::string read_sample(const std::string& name) {
  std::ifstream in(report_samples_dir() / name, std::ios::binary);
  // A missing file throws with the full path that was looked for.
  if (!in) throw std::runtime_error("missing report sample " + (report_samples_dir() / name).string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Formats cents as whole units and two decimals: 5 gives 0.05, and 10001 gives 100.01.
std::string amount(int cents) {
  std::string fraction = std::to_string(cents % 100);
  if (fraction.size() < 2) fraction.insert(0, "0");
  return std::to_string(cents / 100) + "." + fraction;
}

}  // namespace

// TESTKIT_REPORT_SAMPLES_DIR is a path handed to the compiler by the build.
std::filesystem::path report_samples_dir() { return TESTKIT_REPORT_SAMPLES_DIR; }

std::string payment_voucher_template(int ply) {
  if (ply < 0 || ply > 2) throw std::out_of_range("the payment voucher has plies 0 to 2");
  // Plies 0 to 2 map to files numbered 1 to 3.
  return read_sample("payment_voucher_ply" + std::to_string(ply + 1) + ".txt");
}

std::string payment_voucher_data() { return read_sample("payment_voucher_data.xml"); }

std::string bank_statement_template() { return read_sample("bank_statement.txt"); }

std::string bank_statement_data() { return read_sample("bank_statement_data.xml"); }

std::string payment_voucher_template_document_file() { return read_sample("payment_voucher_model.xml"); }

std::string payment_voucher_data_with_details(int detail_count) {
  std::string header =
      "<m_AdmDivCode>110000</m_AdmDivCode><m_AdmDivName>北京市本级</m_AdmDivName>"
      "<m_VoucherNo>ZF2026120800018</m_VoucherNo><m_VouDate>2026-12-08</m_VouDate>"
      "<m_PayAcctName>北京市财政局国库支付中心零余额账户</m_PayAcctName><m_PayAcctNo>0200 0045 0902 6102 319</m_PayAcctNo>"
      "<m_PayAcctBankName>中国工商银行北京分行营业部</m_PayAcctBankName>"
      "<m_PayeeAcctName>北京市海淀区实验小学</m_PayeeAcctName><m_PayeeAcctNo>0200 0062 0900 0011 223</m_PayeeAcctNo>"
      "<m_PayeeAcctBankName>中国工商银行北京海淀支行</m_PayeeAcctBankName>";
  // Record i pays i * 10001 cents, so the total is 10001 * n(n+1)/2; three records give 60006
  // cents, shown as 600.06.
  int total = 0;
  for (int i = 1; i <= detail_count; ++i) total += i * 10001;
  header += "<m_PayAmt>" + amount(total) + "</m_PayAmt><m_FundTypeName>一般公共预算资金</m_FundTypeName>"
            "<m_PayTypeName>财政直接支付</m_PayTypeName><m_PayUse>教学经费</m_PayUse>";
  std::string xml = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<Root>\n";
  // Each Body repeats the full header, total included, followed by that record's own detail
  // fields.
  for (int i = 1; i <= detail_count; ++i) {
    xml += "<Body>" + header + "<AgencyName>北京市海淀区实验小学</AgencyName><ExpFuncName>2050202 小学教育</ExpFuncName>"
           "<ExpEcoName>30201 办公费</ExpEcoName><ProName>明细" + std::to_string(i) + "</ProName><PayAmt>" +
           amount(i * 10001) + "</PayAmt></Body>\n";
  }
  return xml + "</Root>\n";
}

std::string payment_voucher_template_document() {
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VoucherModel><VtCode>5201</VtCode>";
  for (int ply = 0; ply < 3; ++ply) {
    std::string tag = "Page" + std::to_string(ply + 1);
    // One line per ply: the control splits the gathered values at line breaks too.
    std::string base64;
    // Each ply's UTF-8 template is converted to GBK and base64-encoded, and any CR or LF in the
    // encoded text is dropped.
    for (char c : platform::encode_base64_text(platform::utf8_to_gbk(payment_voucher_template(ply))))
      if (c != '\r' && c != '\n') base64 += c;
    doc += "<" + tag + ">" + base64 + "</" + tag + ">";
  }
  return doc + "</VoucherModel>\n";
}

std::filesystem::path report_artifacts_dir() {
  return artifacts_dir("report");
}

}  // namespace testkit
