// The held-voucher reader (with scripted seal and signature checks), the page-text builder and
// the voucher data document.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/common/voucher_documents.h"
#include "platform/base/error.h"
#include "platform/codepage/codepage.h"
#include "platform/text/byte_text.h"
#include "platform/xml/xml.h"

namespace vellum::common {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Element names and texts of a document's bodies, as "name=text" per child.
std::vector<std::vector<std::string>> bodies_of(const std::string& text) {
  platform::XmlDocument doc = platform::XmlDocument::parse_text(text);
  std::vector<std::vector<std::string>> out;
  // Each root child is one body. A child without text shows as "name=".
  for (xmlNodePtr body : platform::element_children(doc.root())) {
    std::vector<std::string> items;
    for (xmlNodePtr child : platform::element_children(body)) {
      items.push_back(platform::name_of(child) + "=" + platform::text_of(child).value_or(""));
    }
    out.push_back(items);
  }
  return out;
}

// Records what the reader asks; providers are answered from a queue, pictures name their input.
struct ScriptedCalls {
  // Answers for stamp_provider, used in order. "QM" is answered once the queue is empty.
  std::vector<std::string> providers;
  std::vector<std::string> log;
  VoucherReaderCalls calls() {
    VoucherReaderCalls c;
    c.voucher_text = [this](const std::string& t) { log.push_back("voucher:" + t); };
    c.stamp_provider = [this] {
      std::string p = providers.empty() ? "QM" : providers.front();
      if (!providers.empty()) providers.erase(providers.begin());
      return p;
    };
    c.verify_mv = [this](const std::string& v, const std::string& s) {
      log.push_back("mv:" + v + "," + s);
      // "blank" returns an empty picture, which drives the empty-result message.
      return s == "blank" ? std::string() : "GIF(" + s + ")";
    };
    c.verify_zk = [this](const std::string& v, const std::string& s) {
      log.push_back("zk:" + v + "," + s);
      return "ZK(" + s + ")";
    };
    c.verify_signature = [this](const std::string& s) { log.push_back("sig:" + s); };
    c.show_message = [this](const std::string& m) { log.push_back("box:" + m); };
    return c;
  }
};

std::string byte_text(const std::string& utf8_xml) {
  // The reader takes GBK byte text, one character per byte, with a GBK declaration.
  return platform::stream_to_string(platform::utf8_to_gbk("<?xml version=\"1.0\" encoding=\"GBK\"?>" + utf8_xml));
}

TEST(HeldVoucherReader, ReadsBodiesSealsAndSignaturesInOrder) {
  ScriptedCalls s;
  // One provider answer is taken per seal. QM sends seal 001 to verify_mv. ZK sends 002 to
  // verify_zk. "other" calls neither check, and seal 003 repeats the previous picture, ZK(S2). QM
  // then handles 九 in body B.
  s.providers = {"QM", "ZK", "other", "QM"};
  const std::string held = read_voucher_and_sign(
      byte_text("<MOF><Is_Cancel/>"
                "<A><Voucher signNO=\"2\">VT1</Voucher><SignStampList><s No=\"001\">S1</s><s No=\"002\">S2</s>"
                "<s No=\"003\">S3</s></SignStampList><SignatureList><g>P1</g><g>P2</g></SignatureList></A>"
                "<B><SignatureList/><Voucher>VT2</Voucher><SignStampList><s No=\"九\">blank</s></SignStampList></B>"
                "</MOF>"),
      s.calls());
  // signNO copies the Voucher attribute, or is empty when it is missing. Body B lists
  // SignatureList first, so child order does not matter. The empty picture for 九 keeps its StampNo
  // but adds no Stamp.
  EXPECT_THAT(bodies_of(held),
              ElementsAre(ElementsAre("signNO=2", "Voucher=VT1", "StampNo=001", "Stamp=GIF(S1)", "StampNo=002",
                                      "Stamp=ZK(S2)", "StampNo=003", "Stamp=ZK(S2)", "Sign=P1", "Sign=P2"),
                          ElementsAre("signNO=", "Voucher=VT2", "StampNo=九")));
  // Each body reports its voucher text first, then checks its seals in order, then verifies its
  // signatures. The empty picture raises a message box.
  EXPECT_THAT(s.log, ElementsAre("voucher:VT1", "mv:VT1,S1", "zk:VT1,S2", "sig:P1", "sig:P2", "voucher:VT2",
                                 "mv:VT2,blank", "box:签章结果返回为空！"));
  EXPECT_NE(held.find("encoding=\"GBK\""), std::string::npos);
}

TEST(HeldVoucherReader, EmptyResultsAndTheCancelledMessage) {
  struct Case {
    const char* what;
    std::string xml;
    bool empty;
    std::vector<std::string> boxes;
  };
  const std::string body = "<A><Voucher>V</Voucher><SignStampList/><SignatureList/></A>";
  // Case "no Is_Cancel": without Is_Cancel the result is empty. Case "cancelled, still read": an
  // Is_Cancel with text shows the cancelled message but still reads. Case "second body without
  // seals": one body that lacks SignStampList, SignatureList or Voucher empties the whole result,
  // even when an earlier body was complete.
  const Case cases[] = {
      {"other root", "<Root><Is_Cancel/></Root>", true, {}},
      {"no Is_Cancel", "<MOF>" + body + "</MOF>", true, {}},
      {"cancelled, still read", "<MOF><Is_Cancel>0</Is_Cancel>" + body + "</MOF>", false, {"box:该笔凭证已作废！"}},
      {"second body without seals", "<MOF><Is_Cancel/>" + body + "<B><Voucher>W</Voucher><SignatureList/></B></MOF>",
       true, {}},
      {"body without signatures", "<MOF><Is_Cancel/><A><Voucher>V</Voucher><SignStampList/></A></MOF>", true, {}},
      {"body without voucher", "<MOF><Is_Cancel/><A><SignStampList/><SignatureList/></A></MOF>", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedCalls s;
    const std::string held = read_voucher_and_sign(byte_text(c.xml), s.calls());
    EXPECT_EQ(held.empty(), c.empty);
    std::vector<std::string> boxes;
    for (const std::string& entry : s.log)
      if (entry.rfind("box:", 0) == 0) boxes.push_back(entry);
    EXPECT_EQ(boxes, c.boxes);
  }
  ScriptedCalls s;
  // A body with empty lists yields only signNO and Voucher.
  EXPECT_THAT(bodies_of(read_voucher_and_sign(byte_text("<MOF><Is_Cancel/>" + body + "</MOF>"), s.calls())),
              ElementsAre(ElementsAre("signNO=", "Voucher=V")));
  // A document without bodies still yields a parsable result with no bodies.
  EXPECT_THAT(bodies_of(read_voucher_and_sign(byte_text("<MOF><Is_Cancel/></MOF>"), s.calls())), IsEmpty());
  // Empty or unclosed input raises XmlParseError.
  EXPECT_THROW(read_voucher_and_sign("", s.calls()), platform::XmlParseError);
  EXPECT_THROW(read_voucher_and_sign(byte_text("<MOF><Is_Cancel></MOF>"), s.calls()), platform::XmlParseError);
}

TEST(HeldVoucherReader, ErrorsOfTheChecksEndTheReading) {
  ScriptedCalls s;
  VoucherReaderCalls calls = s.calls();
  // An error thrown by a check is not caught by the reader; it ends the reading.
  calls.verify_signature = [](const std::string&) { throw platform::Error(platform::ErrorKind::System, "no server"); };
  EXPECT_THROW(read_voucher_and_sign(byte_text("<MOF><Is_Cancel/><A><Voucher>V</Voucher><SignStampList/>"
                                               "<SignatureList><g>P</g></SignatureList></A></MOF>"),
                                     calls),
               platform::Error);
}

TEST(HeldVoucherReader, EveryPrefixOfAServedDocumentIsReadOrRefusedCleanly) {
  const std::string whole = byte_text(
      "<MOF><Is_Cancel/><A><Voucher signNO=\"1\">VT</Voucher><SignStampList><s No=\"stamp1\">S1</s>"
      "</SignStampList><SignatureList><g>P1</g></SignatureList></A></MOF>");
  // Every strict prefix, from length zero up, must raise. The full document must read.
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    ScriptedCalls s;
    try {
      read_voucher_and_sign(whole.substr(0, length), s.calls());
      // Only a cut inside the closing tags' trailing space could still parse; none exists here.
      ADD_FAILURE() << "a cut document was read";
    } catch (const platform::Error&) {
    }
  }
  ScriptedCalls s;
  EXPECT_FALSE(read_voucher_and_sign(whole, s.calls()).empty());
}

TEST(HeldVoucherFromText, OneBodyWithSignNoOne) {
  // The text becomes a single body with signNO 1.
  EXPECT_THAT(bodies_of(held_voucher_from_text("5Lit5paH")), ElementsAre(ElementsAre("signNO=1", "Voucher=5Lit5paH")));
}

TEST(VoucherDataDocument, HeaderFieldsAndDetailRecords) {
  struct Case {
    const char* what;
    const char* voucher;
    std::vector<std::vector<std::string>> bodies;
  };
  // Header children of Voucher become m_-prefixed fields. With no DetailList there is one body,
  // and empty values stay empty. With a DetailList there is one body per record, each repeating
  // the header. Empty header and detail values become 无, and a record without children gives the
  // header alone. An empty DetailList gives no bodies.
  const Case cases[] = {
      {"no details", "<?xml version=\"1.0\" encoding=\"GBK\"?><Voucher><No>7</No><Name>付款</Name><Remark/></Voucher>",
       {{"m_No=7", "m_Name=付款", "m_Remark="}}},
      {"three details",
       "<Voucher><No>7</No><Remark/><DetailList><D><Amt>1.00</Amt><Use/></D><D><Amt>2.00</Amt></D><D/></DetailList>"
       "</Voucher>",
       {{"m_No=7", "m_Remark=无", "Amt=1.00", "Use=无"},
        {"m_No=7", "m_Remark=无", "Amt=2.00"},
        {"m_No=7", "m_Remark=无"}}},
      {"no detail records", "<Voucher><No>7</No><DetailList/></Voucher>", {}},
      {"other root", "<Root><No>7</No></Root>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = getVoucher3Data(c.voucher);
    // A root other than Voucher gives an empty string, which cannot be parsed, so that case is
    // checked apart.
    if (std::string(c.what) == "other root") {
      EXPECT_EQ(data, "");
      continue;
    }
    // The produced document's root is named Root.
    EXPECT_EQ(platform::name_of(platform::XmlDocument::parse_text(data).root()), "Root");
    EXPECT_EQ(bodies_of(data), c.bodies);
  }
}

TEST(VoucherDataDocument, DetailListThatIsNotLastFailsTheConversion) {
  // A DetailList followed by further header fields raises platform::Error. An unclosed document
  // raises XmlParseError.
  EXPECT_THROW(getVoucher3Data("<Voucher><DetailList><D><A>1</A></D></DetailList><No>7</No></Voucher>"),
               platform::Error);
  EXPECT_THROW(getVoucher3Data("<Voucher><No>7</No>"), platform::XmlParseError);
}

}  // namespace
}  // namespace vellum::common
