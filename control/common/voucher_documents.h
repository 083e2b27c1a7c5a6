#pragma once
// Readers and builders of the voucher documents the control keeps and shows.
//
// Voucher-and-signatures document (the service's answer of getVoucherAndSign):
//   <MOF><Is_Cancel>[any text: cancelled]</Is_Cancel>
//        <body><Voucher signNO="n">voucher text</Voucher>
//              <SignStampList><seal No="001">base64 signed seal</seal>...</SignStampList>
//              <SignatureList><sig>base64 PKCS#7</sig>...</SignatureList></body>...</MOF>
// Held-voucher document (one per held voucher):
//   <MOF><VoucherBody><signNO>n</signNO><Voucher>voucher text</Voucher>
//        (<StampNo>001</StampNo>[<Stamp>base64 GIF</Stamp>])* (<Sign>signature</Sign>)*
//   </VoucherBody>...</MOF>
// Voucher document (the decoded voucher text): root "Voucher" with header fields and an
// optional last child "DetailList" holding one element per detail record.
// Voucher data document (the report's data): root "Root" with one "Body" record, or one per
// detail record, holding "m_" + header field and the detail fields under their own names.
//
// Documents built here are declared "GBK" and returned as text (UTF-8 strings).

#include <functional>
#include <string>
#include <string_view>

namespace vellum::common {

// What reading a voucher-and-signatures document asks of the control, per seal and signature.
struct VoucherReaderCalls {
  // Told the voucher text of each body as it is read (the control's voucherStr).
  std::function<void(const std::string& voucher_text)> voucher_text;
  // The seal provider code ("ZK" or "QM"), asked once per seal.
  std::function<std::string()> stamp_provider;
  // The base64 seal picture of a signed seal over the voucher text, per provider.
  std::function<std::string(const std::string& voucher_text, const std::string& signed_seal)> verify_zk;
  std::function<std::string(const std::string& voucher_text, const std::string& signed_seal)> verify_mv;
  // Checks one signature (its answer is not used).
  std::function<void(const std::string& signature)> verify_signature;
  // Shows a modal message.
  std::function<void(const std::string& text)> show_message;
};

// The held-voucher document of a voucher-and-signatures document given as byte text. Empty
// when the root is not "MOF", has no "Is_Cancel", or a body lacks "Voucher", "SignStampList"
// or "SignatureList" (also for bodies read before it). A non-empty "Is_Cancel" shows
// "该笔凭证已作废！" and the document is still read. A seal whose provider gave no picture
// shows "签章结果返回为空！" and gets no "Stamp"; a provider other than "ZK" or "QM" keeps the
// picture of the previous seal. Raises platform::Error when the document cannot be parsed,
// and passes on errors of the calls.
std::string read_voucher_and_sign(std::string_view voucher_byte_text, const VoucherReaderCalls& calls);

// The held-voucher document of a voucher text the page supplied: one body with signNO "1".
std::string held_voucher_from_text(std::string_view voucher_text);

// The voucher data document of a voucher document (text). Empty when the root is not
// "Voucher". Without "DetailList": one "Body" with every root child as "m_" + name (an empty
// child gives an empty element). With it: one "Body" per detail record, each repeating every
// root child but the last as "m_" + name, then the record's fields; missing values read "无".
// Raises platform::Error when the text cannot be parsed or a value is not a single text (as
// for a "DetailList" that is not the last child).
std::string getVoucher3Data(std::string_view voucherDataXml);

// The modal messages of the reader.
inline constexpr const char* kCancelledVoucherMessage = "该笔凭证已作废！";
inline constexpr const char* kNoSealPictureMessage = "签章结果返回为空！";

}  // namespace vellum::common
