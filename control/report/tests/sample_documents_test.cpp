// The sample documents other tests and the simulators rely on: each ply travels in the template
// document as base64 of its GBK bytes, and the generated data documents add up.

#include <cmath>

#include <gtest/gtest.h>

#include "control/report/page_plan.h"
#include "control/report/report_data.h"
#include "control/report/template_parser.h"
#include "control/report/value_format.h"
#include "platform/codepage/codepage.h"
#include "platform/text/base64_text.h"
#include "platform/xml/xml.h"
#include "testkit/report/report_samples.h"

namespace report_engine {
namespace {

// Serves the template document and checks three things: it equals the stored file byte for byte,
// it holds no carriage return and no ';', and each ply's child text decodes from base64 and then
// GBK back to the same UTF-8 template the testkit gives for that ply.
TEST(SampleDocuments, TemplateDocumentCarriesEachPlyAsGbkBase64) {
  const std::string served = testkit::payment_voucher_template_document();
  EXPECT_EQ(served, testkit::payment_voucher_template_document_file());
  EXPECT_EQ(served.find('\r'), std::string::npos);
  EXPECT_EQ(served.find(';'), std::string::npos);
  platform::XmlDocument doc = platform::XmlDocument::parse_bytes(served);
  std::vector<xmlNodePtr> values = platform::element_children(doc.root());
  ASSERT_EQ(values.size(), 4u);  // a leading value that is not a ply, then three plies
  for (int ply = 0; ply < 3; ++ply) {
    SCOPED_TRACE(ply);
    std::string gbk = platform::decode_base64_text(platform::text_of(values[ply + 1]).value_or(""));
    std::string text = platform::gbk_to_utf8(gbk);
    EXPECT_EQ(text, testkit::payment_voucher_template(ply));
    ReportTemplate tpl = parse_template(text);
    bool has_bank_seal = false;
    // Only the second ply, index 1, lacks the bank seal picture; the other two carry it.
    for (const Element& e : tpl.elements) has_bank_seal |= e.name == testkit::kBankSealNo;
    EXPECT_EQ(has_bank_seal, ply != 1);
  }
}

// For 1, 3 and 14 detail records, a field summing PayAmt over all records must give exactly the
// header amount held in the first record's m_PayAmt.
TEST(SampleDocuments, DetailsAddUpToTheHeaderAmount) {
  for (int details : {1, 3, 14}) {
    SCOPED_TRACE(details);
    ReportData data = parse_report_data(testkit::payment_voucher_data_with_details(details));
    ASSERT_EQ(data.records.size(), static_cast<size_t>(details));
    Element total;
    total.kind = ElementKind::Field;
    total.sum_of = "PayAmt";
    EXPECT_EQ(field_text(total, data, PagePlan{}), *data.records[0].find("m_PayAmt"));
  }
  // The fixed sample data must add up the same way.
  ReportData sample = parse_report_data(testkit::payment_voucher_data());
  Element total;
  total.sum_of = "PayAmt";
  EXPECT_EQ(field_text(total, sample, PagePlan{}), *sample.records[0].find("m_PayAmt"));
}

TEST(SampleDocuments, BankStatementRunsOverThreePagesAndItsBalancesAddUp) {
  ReportTemplate tpl = parse_template(testkit::bank_statement_template());
  ReportData data = parse_report_data(testkit::bank_statement_data());
  ASSERT_EQ(data.records.size(), 60u);
  // Sixty statement records must lay out on three pages.
  EXPECT_EQ(plan_pages(tpl, data).size(), 3u);
  ASSERT_NE(data.parameters.find("PbBank"), nullptr);
  EXPECT_EQ(*data.parameters.find("PbBank"), "中国工商银行北京分行营业部");
  // Each balance is the one before, less the debit, plus the credit.
  auto cents = [](const std::string* v) -> long long {
    if (!v || v->empty()) return 0;
    auto d = parse_decimal(*v);
    return d ? std::llround(std::stod(decimal_to_string(*d)) * 100) : -1;
  };
  // Starts from the opening balance parameter and replays each record in order.
  long long balance = cents(data.parameters.find("OpeningBalance"));
  for (size_t k = 0; k < data.records.size(); ++k) {
    SCOPED_TRACE(k);
    const Record& r = data.records[k];
    balance += cents(r.find("CreditAmt")) - cents(r.find("DebitAmt"));
    EXPECT_EQ(cents(r.find("Balance")), balance);
  }
  // The running balance after the last record, in cents, pins the whole data set.
  EXPECT_EQ(balance, 116732054);
}

}  // namespace
}  // namespace report_engine
