// The simulator's data-backed operations, read through the service client the control uses.

#include "testkit/evoucher/evoucher_simulator.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pkcs7.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "control/service/ocx_web_service_handler.h"
#include "platform/base/openssl_handles.h"
#include "platform/codepage/codepage.h"
#include "platform/text/base64_text.h"
#include "platform/xml/xml.h"
#include "testkit/core/temp_dir.h"

namespace testkit::evoucher {
namespace {

using vellum::service::GetOCXWebServiceHandler;
using vellum::service::SoapFault;

// Voucher numbers travel as base64 of their GBK form with the control's line breaks.
std::string encoded_number(const std::string& utf8) {
  // The voucher numbers used here are ASCII digits, and GBK encodes those as the same bytes, so
  // the conversion changes nothing for them.
  return platform::encode_base64_text(platform::utf8_to_gbk(utf8));
}

// The content a PKCS#7 signed-data carries (its signature checked, its signer not).
std::string signed_content(const std::string& der) {
  // d2i_PKCS7 advances the pointer it is given, hence a separate cursor into der.
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  platform::Pkcs7Ptr p7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
  if (!p7) return "<not PKCS#7>";
  platform::BioPtr out(BIO_new(BIO_s_mem()));
  // With no store, no extra certificates and PKCS7_NOVERIFY, the signer's chain is not checked,
  // but the signature still must match the embedded signer. PKCS7_BINARY keeps the content bytes
  // untranslated, so the comparison with the base64 voucher text is byte for byte.
  if (PKCS7_verify(p7.get(), nullptr, nullptr, nullptr, out.get(), PKCS7_NOVERIFY | PKCS7_BINARY) != 1) {
    return "<bad signature>";
  }
  char* data = nullptr;
  // The pointer refers to the BIO's own buffer, so the bytes are copied into the string before
  // `out` is freed on return.
  const long length = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

// A node without text becomes "", so the comparisons below need no optional handling.
std::string text(xmlNodePtr node) { return platform::text_of(node).value_or(""); }

TEST(EvoucherSimulator, AnswersAHeldVoucherWithItsSignaturesAndSeals) {
  EvoucherSimulator simulator;
  auto service = GetOCXWebServiceHandler(true, simulator.wsdl_url());

  const std::string answer = service->getVoucherAndSign("110000", 2026, "5201", encoded_number("2026000001"));
  // Checked on the raw answer: the XML declaration must announce GBK before the bytes are parsed.
  ASSERT_NE(answer.find("encoding=\"GBK\""), std::string::npos);
  const auto document = platform::XmlDocument::parse_bytes(answer);
  xmlNodePtr root = document.root();
  ASSERT_EQ(platform::name_of(root), "MOF");
  const auto bodies = platform::element_children(root);
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(platform::name_of(bodies[0]), "Is_Cancel");
  // An empty Is_Cancel element, rather than any value, marks a voucher that is not cancelled;
  // compare the "1" for the cancelled voucher in the next test.
  EXPECT_EQ(platform::text_of(bodies[0]), std::nullopt);

  xmlNodePtr voucher = platform::first_child(bodies[1], "Voucher");
  ASSERT_NE(voucher, nullptr);
  EXPECT_EQ(platform::attribute(voucher, "signNO"), "1");
  const std::string voucher_text = text(voucher);
  EXPECT_EQ(voucher_text, testkit::evoucher::voucher_text(load_default_dataset().vouchers.at(0)));
  // The voucher text is base64 of GBK XML, so it is decoded twice, from base64 and then from GBK
  // to UTF-8, before searching for a UTF-8 literal.
  const std::string voucher_xml = platform::gbk_to_utf8(platform::decode_base64_text(voucher_text));
  EXPECT_NE(voucher_xml.find("<PayAcctName>演示财政局零余额账户</PayAcctName>"), std::string::npos);

  const auto seals = platform::element_children(platform::first_child(bodies[1], "SignStampList"));
  ASSERT_EQ(seals.size(), 2u);
  EXPECT_EQ(platform::attribute(seals[0], "No"), "stamp1");
  EXPECT_EQ(platform::attribute(seals[1], "No"), "stamp2");
  EXPECT_FALSE(platform::decode_base64_text(text(seals[0])).empty());

  const auto signatures = platform::element_children(platform::first_child(bodies[1], "SignatureList"));
  ASSERT_EQ(signatures.size(), 1u);
  // The signed content is the voucher's base64 text itself, not the XML inside it.
  EXPECT_EQ(signed_content(platform::decode_base64_text(text(signatures[0]))), voucher_text);
}

TEST(EvoucherSimulator, AnswersCancelledAndUnknownVouchers) {
  EvoucherSimulator simulator;
  auto service = GetOCXWebServiceHandler(true, simulator.wsdl_url());
  const auto cancelled = platform::XmlDocument::parse_bytes(
      service->getVoucherAndSign("110000", 2026, "5201", encoded_number("2026000002")));
  EXPECT_EQ(platform::text_of(platform::first_child(cancelled.root(), "Is_Cancel")), "1");

  struct Case {
    const char* label;
    std::string adm, vt, number;
    int32_t year;
  };
  // Each case changes one thing from the held voucher: the number, the year, or the number's
  // encoding.
  const Case unknown[] = {
      {"other number", "110000", "5201", encoded_number("2026000003"), 2026},
      {"other year", "110000", "5201", encoded_number("2026000001"), 2025},
      {"number not base64-encoded", "110000", "5201", "2026000001", 2026},
  };
  for (const Case& c : unknown) {
    SCOPED_TRACE(c.label);
    // An unknown voucher gets an empty answer, not a SoapFault.
    EXPECT_EQ(service->getVoucherAndSign(c.adm, c.year, c.vt, c.number), "");
  }
}

TEST(EvoucherSimulator, ChecksVoucherTextsAndCountsPrints) {
  EvoucherSimulator simulator;
  auto service = GetOCXWebServiceHandler(true, simulator.wsdl_url());
  const auto held = platform::XmlDocument::parse_bytes(
      service->getVoucherAndSign("110000", 2026, "5201", encoded_number("2026000001")));
  const std::string voucher_text =
      text(platform::first_child(platform::element_children(held.root())[1], "Voucher"));

  // Success throws nothing. The two failing calls change only the text (four more base64
  // characters) or only the number.
  EXPECT_NO_THROW(service->verfiyVoucherOriginal(voucher_text, "110000", 2026, "5201", "2026000001"));
  EXPECT_THROW(service->verfiyVoucherOriginal(voucher_text + "AA==", "110000", 2026, "5201", "2026000001"),
               SoapFault);
  EXPECT_THROW(service->verfiyVoucherOriginal(voucher_text, "110000", 2026, "5201", "2026000009"), SoapFault);

  // This call takes the number unencoded and answers base64 of GBK XML, so the answer is decoded
  // twice before parsing.
  const std::string data = platform::gbk_to_utf8(
      platform::decode_base64_text(service->lookVoucherByNo("cert", "110000", 2026, "5201", {"2026000001"})));
  EXPECT_EQ(platform::element_children(platform::XmlDocument::parse_text(data).root()).size(),
            2u);  // two details

  // The first call counts each number of the comma-separated list once; the second adds one for
  // 2026000001, which gives 2 for it and 1 for 2026000002.
  service->addPrintTimes("110000", 2026, "5201", encoded_number("2026000001,2026000002"));
  service->addPrintTimes("110000", 2026, "5201", encoded_number("2026000001"));
  // One count is read from the simulator directly and the other through the service, so both paths
  // are checked.
  EXPECT_EQ(simulator.print_count("110000", 2026, "5201", "2026000001"), 2);
  EXPECT_EQ(service->queryVoucherPrintCount("cert", "110000", 2026, "5201", "2026000002"), 1);
}

TEST(EvoucherSimulator, HandsOutTemplatesAndConfiguration) {
  EvoucherSimulator simulator;
  // Set before the client is made. The non-ASCII attribute checks that the file makes the GBK and
  // base64 round trip intact.
  simulator.update_data([](EvoucherData& data) { data.sure_conf_file = "<SureCryptoCfg 名称=\"签名\"/>"; });
  auto service = GetOCXWebServiceHandler(true, simulator.wsdl_url());

  const auto model = platform::XmlDocument::parse_bytes(service->getVoucherModel("110000", "5201"));
  const auto values = platform::element_children(model.root());
  ASSERT_EQ(values.size(), 4u);  // a header value and three plies
  // values[1] is the first ply, after the header value.
  EXPECT_NE(platform::gbk_to_utf8(platform::decode_base64_text(text(values[1]))).find("report version=1"),
            std::string::npos);

  EXPECT_EQ(service->getESignProviderInfo(), "SURE");
  EXPECT_EQ(platform::gbk_to_utf8(platform::decode_base64_text(service->getSureConfFile())),
            "<SureCryptoCfg 名称=\"签名\"/>");
  EXPECT_EQ(service->getEStampProvider(), "ZK");
  EXPECT_EQ(service->getEStampServerUrl(), "http://127.0.0.1:8091/estamp");
}

TEST(EvoucherSimulator, ReportsUnreadableDataSets) {
  testkit::TempDir folder;
  // There are three ways to fail: an empty folder, a year that is not a number, and a template
  // whose file does not exist. Each must throw platform::Error.
  EXPECT_THROW(load_dataset(folder.path()), platform::Error);  // no manifest
  // The temporary stream is flushed and closed at the end of the statement, so the manifest is
  // complete before load_dataset reads it.
  std::ofstream(folder / "dataset.xml") << "<dataset><voucher stYear='20x6'/></dataset>";
  EXPECT_THROW(load_dataset(folder.path()), platform::Error);
  std::ofstream(folder / "dataset.xml")
      << "<dataset><template rgCode='1' voucherType='2' file='missing.xml'/></dataset>";
  EXPECT_THROW(load_dataset(folder.path()), platform::Error);
}

// The child reads `input` as stdin and writes `output` as stdout. The addclose actions drop the
// parent's ends in the child, so closing input[1] here later leaves no writer and the child sees
// end of input.
TEST(EvoucherSimulator, RunsAsAProcessUntilItsInputCloses) {
  int input[2];
  int output[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(output), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_addclose(&actions, input[1]);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  const std::string data = default_dataset_directory().string();
  char* argv[] = {const_cast<char*>(EVOUCHER_SIM_PATH), const_cast<char*>("--data"),
                  const_cast<char*>(data.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, EVOUCHER_SIM_PATH, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Closing the parent's copy of output[1] makes fgets return end-of-file if the child dies before
  // writing, instead of blocking forever.
  close(input[0]);
  close(output[1]);

  std::unique_ptr<FILE, int (*)(FILE*)> from_process(fdopen(output[0], "r"), fclose);
  char line[512] = {};
  // The child's first line is its WSDL address; the buffer starts zeroed, so a missing line leaves
  // wsdl_url empty.
  const bool got_line = fgets(line, sizeof line, from_process.get()) != nullptr;
  std::string wsdl_url = line;
  while (!wsdl_url.empty() && (wsdl_url.back() == '\n' || wsdl_url.back() == '\r')) wsdl_url.pop_back();
  // The service is used only when a line arrived, but the child is still shut down and reaped
  // below, so a failed start leaves no process behind.
  if (got_line) {
    EXPECT_NE(wsdl_url.find("/KRYN/services/OCXService?wsdl"), std::string::npos);
    auto service = GetOCXWebServiceHandler(true, wsdl_url);
    EXPECT_EQ(service->getDate(), "2026-12-12");
  }
  close(input[1]);  // the process ends when its input closes
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(got_line);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace testkit::evoucher
