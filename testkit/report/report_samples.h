#pragma once
// Sample report templates and voucher data for tests, benchmarks and the simulators: a payment
// voucher in three plies (seal picture boxes "stamp1" and "stamp2"; ply 2 has only "stamp1"), header
// fields, a detail grid with a total, and a voucher data document with three detail records.

#include <filesystem>
#include <string>

namespace testkit {

// The folder holding the sample files (testkit/report/samples in the source tree).
std::filesystem::path report_samples_dir();

// Template text of ply 0, 1 or 2 of the payment voucher (UTF-8).
std::string payment_voucher_template(int ply);

// The voucher data document for the payment voucher ("Root" with one "Body" per detail record).
std::string payment_voucher_data();

// The same voucher with `detail_count` detail records (amounts 100.01, 200.02, ...), for page
// breaks and timing.
std::string payment_voucher_data_with_details(int detail_count);

// The template document the e-voucher service answers for this voucher type: declared
// "UTF-8", root "VoucherModel" with a leading "VtCode" value and one value per ply ("Page1" to
// "Page3": base64 of the template text in GBK, on one line, since the control also splits the
// values it gathers at line breaks).
std::string payment_voucher_template_document();
// The same document as kept in samples/payment_voucher_model.xml for simulators that serve
// files (tests keep the two equal).
std::string payment_voucher_template_document_file();

// A bank statement (samples/bank_statement.txt): the report parameter "PbBank" (the bank's
// name) and the account in the header, 25 transactions a page, debit and credit totals.
std::string bank_statement_template();
// Its data in the tabular shape: 60 transactions of November 2026 (three pages), bank
// "中国工商银行北京分行营业部"; debits total 111,823.08, credits 29,143.62, closing balance
// 1,167,320.54.
std::string bank_statement_data();

// Seal numbers whose picture boxes the plies hold.
inline constexpr const char* kPayerSealNo = "stamp1";
inline constexpr const char* kBankSealNo = "stamp2";

// Folder for rendered pages that tests leave for people to look at:
// $PROJECT_BINARY_DIR/artifacts/report (created), or a folder under the temp dir when
// PROJECT_BINARY_DIR is not set.
std::filesystem::path report_artifacts_dir();

}  // namespace testkit
