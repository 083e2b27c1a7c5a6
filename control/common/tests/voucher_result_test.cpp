/*
 * Tests three builders and readers on a machine whose drives c and d are folders of a private
 * temporary directory. getVoucherXml builds a MOF document as GBK byte text, holding VoucherCount
 * 1 and a single VoucherBody. getVoucherResultXml parses such a document and puts one item into
 * the list that matches the kind. It returns the text with a GBK declaration and writes the same
 * document in GBK to voucher_stamp.txt on drive D. readStampXml gives "number,identifier" from a
 * Root whose first child is Stamp. A mismatch gives an empty string, while an unparsable document
 * or an unwritable copy raises.
 */
#include "control/common/voucher_result.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "platform/text/byte_text.h"
#include "platform/xml/xml.h"
#include "testkit/core/temp_dir.h"

namespace vellum::common {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A machine whose drives C: and D: are folders of a private temporary directory.
class VoucherResultTest : public ::testing::Test {
 protected:
  // Only the drives differ from the saved layout. TearDown puts the saved layout back.
  void SetUp() override {
    saved_ = platform::machine();
    platform::MachineLayout layout = saved_;
    layout.drives = {{'c', temp_ / "c"}, {'d', temp_ / "d"}};
    std::filesystem::create_directories(temp_ / "c");
    std::filesystem::create_directories(temp_ / "d");
    platform::set_machine(layout);
  }
  void TearDown() override { platform::set_machine(saved_); }

  // Reads the copy as raw bytes, so the test can decode it from GBK.
  std::string diagnostic_copy() const {
    std::ifstream in(temp_ / "d" / "voucher_stamp.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  testkit::TempDir temp_;
  platform::MachineLayout saved_;
};

// libxml2 stores names as xmlChar, so the name is cast to char.
std::string element_name(xmlNodePtr node) { return reinterpret_cast<const char*>(node->name); }

TEST_F(VoucherResultTest, SingleVoucherDocumentIsGbkByteText) {
  std::string byte_text = getVoucherXml("付款凭证 &<>", "110000", 2026, "5201", "NO-1");
  std::string bytes = platform::string_to_stream(byte_text);
  // Converting to bytes and back gives the same string, which holds only if each character stands
  // for exactly one byte.
  EXPECT_EQ(platform::stream_to_string(bytes), byte_text);  // every character stands for one byte
  EXPECT_THAT(bytes, StartsWith("<?xml version=\"1.0\" encoding=\"GBK\"?>"));
  EXPECT_THAT(bytes, HasSubstr(platform::utf8_to_gbk("付款凭证")));

  // The parser honours the GBK declaration. Because the special characters were escaped, the
  // voucher text comes back unchanged.
  platform::XmlDocument doc = platform::XmlDocument::parse_bytes(bytes);
  std::vector<xmlNodePtr> children = platform::element_children(doc.root());
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(element_name(children[0]), "VoucherCount");
  EXPECT_EQ(platform::text_of(children[0]), "1");
  EXPECT_EQ(element_name(children[1]), "VoucherBody");
  EXPECT_EQ(platform::attribute(children[1], "VoucherNo"), "NO-1");
  xmlNodePtr voucher = platform::first_child(children[1], "Voucher");
  ASSERT_NE(voucher, nullptr);
  EXPECT_EQ(platform::text_of(voucher), "付款凭证 &<>");
}

TEST_F(VoucherResultTest, ResultDocumentCarriesTheValueInTheListOfItsKind) {
  std::string single = getVoucherXml("dm91Y2hlcg==", "", 0, "", "V-7");
  for (const char* kind : {"Signature", "SignStamp"}) {
    SCOPED_TRACE(kind);
    // The number, the non-ASCII SN and a value containing CRLF must all come back verbatim.
    std::string result = getVoucherResultXml(single, kind, "3", "证书-SN", "MIIB\r\nAA==");
    ASSERT_FALSE(result.empty());
    EXPECT_THAT(result, StartsWith("<?xml version=\"1.0\" encoding=\"GBK\"?>"));
    platform::XmlDocument doc = platform::XmlDocument::parse_text(result);
    xmlNodePtr body = platform::first_child(doc.root(), "VoucherBody");
    ASSERT_NE(body, nullptr);
    std::vector<std::string> names;
    for (xmlNodePtr child : platform::element_children(body)) names.push_back(element_name(child));
    // Both lists are always present, after Voucher and in this order, whatever the kind.
    EXPECT_EQ(names, (std::vector<std::string>{"Voucher", "SignatureList", "SignStampList"}));

    xmlNodePtr list = platform::first_child(body, std::string(kind) + "List");
    std::vector<xmlNodePtr> items = platform::element_children(list);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(element_name(items[0]), kind);
    EXPECT_EQ(platform::attribute(items[0], "No"), "3");
    EXPECT_EQ(platform::attribute(items[0], "SN"), "证书-SN");
    EXPECT_EQ(platform::text_of(items[0]), "MIIB\r\nAA==");
    // The other list stays empty.
    const char* other = std::string(kind) == "Signature" ? "SignStampList" : "SignatureList";
    EXPECT_TRUE(platform::element_children(platform::first_child(body, other)).empty());

    // The diagnostic copy on drive D: is this document in GBK.
    EXPECT_EQ(platform::gbk_to_utf8(diagnostic_copy()), result);
  }
}

TEST_F(VoucherResultTest, ResultIsEmptyWhenTheDocumentOrKindDoesNotFit) {
  const std::string single = getVoucherXml("x", "", 0, "", "1");
  struct Case {
    const char* what;
    std::string document;
    const char* kind;
  };
  const Case cases[] = {
      {"root is not MOF", platform::stream_to_string("<Root><VoucherBody/></Root>"), "Signature"},
      {"no VoucherBody", platform::stream_to_string("<MOF><VoucherCount>1</VoucherCount></MOF>"), "Signature"},
      {"empty kind", single, ""},
      {"kind without a list", single, "Seal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(getVoucherResultXml(c.document, c.kind, "1", "SN", "v"), "");
  }
  // None of the mismatches writes the copy, so they are caught before the copy is written.
  EXPECT_FALSE(std::filesystem::exists(temp_ / "d" / "voucher_stamp.txt"));
}

TEST_F(VoucherResultTest, UnparsableDocumentOrUnwritableCopyRaisesAMissingDriveKeepsNoCopy) {
  EXPECT_THROW(getVoucherResultXml(platform::stream_to_string("<MOF><VoucherBody></MOF>"), "Signature", "1", "SN", "v"),
               platform::Error);

  platform::MachineLayout unwritable = platform::machine();
  std::ofstream(temp_ / "not_a_folder") << "x";
  // Drive d now maps to a plain file, so writing the copy fails and the call raises.
  unwritable.drives['d'] = temp_ / "not_a_folder";
  platform::set_machine(unwritable);
  EXPECT_THROW(getVoucherResultXml(getVoucherXml("x", "", 0, "", "1"), "Signature", "1", "SN", "v"),
               platform::Error);

  platform::MachineLayout without_d = platform::machine();
  // With no drive d the result is still built, and no copy is kept.
  without_d.drives.erase('d');
  platform::set_machine(without_d);
  const std::string result = getVoucherResultXml(getVoucherXml("x", "", 0, "", "1"), "Signature", "1", "SN", "v");
  EXPECT_THAT(result, HasSubstr("<Signature No=\"1\" SN=\"SN\">v</Signature>"));
  EXPECT_FALSE(std::filesystem::exists(temp_ / "d" / "voucher_stamp.txt"));
}

TEST_F(VoucherResultTest, StampDescriptorReadsNumberAndIdentifier) {
  struct Case {
    const char* what;
    const char* descriptor;
    const char* expected;
  };
  // The No attribute, or an empty string when it is missing, is joined by a comma to the Stamp
  // text. Only the root's first child is looked at, so a Stamp after another element is missed.
  const Case cases[] = {
      {"stamp descriptor", "<Root><Stamp No=\"2\">CERT-0001</Stamp></Root>", "2,CERT-0001"},
      {"declared GBK", "<?xml version=\"1.0\" encoding=\"GBK\"?><Root><Stamp No=\"1\">A</Stamp></Root>", "1,A"},
      {"no number", "<Root><Stamp>A</Stamp></Root>", ",A"},
      {"empty stamp", "<Root><Stamp No=\"4\"/></Root>", "4,"},
      {"root is not Root", "<MOF><Stamp No=\"1\">A</Stamp></MOF>", ""},
      {"first child is not Stamp", "<Root><Seal/><Stamp No=\"1\">A</Stamp></Root>", ""},
      {"no child", "<Root/>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(readStampXml(platform::stream_to_string(c.descriptor)), c.expected);
  }
  // An unclosed descriptor raises instead of returning an empty string.
  EXPECT_THROW(readStampXml("<Root><Stamp>"), platform::Error);
}

}  // namespace
}  // namespace vellum::common
