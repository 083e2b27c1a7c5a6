// Template documents: gathering the root's values, the splitting rule, the first-"UTF-8"
// replacement and ply decoding with the list's index error.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/common/template_document.h"
#include "platform/base/error.h"
#include "platform/codepage/codepage.h"
#include "platform/text/base64_text.h"
#include "platform/xml/xml.h"

namespace vellum::common {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// split_ply_text splits at ';' and at CR, LF or CRLF, and drops empty items. A single or double
// quote shields separators until the same quote closes it, and the other quote kind inside is
// plain text. An unclosed quote runs to the end. Spaces never split.
TEST(TemplateDocument, SplittingRule) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"a;b;c;", {"a", "b", "c"}},
      {"", {}},
      {";;a;;", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"\r\n\r\na;b", {"a", "b"}},
      {"x'a;b'y;z", {"x'a;b'y", "z"}},
      {"\"a;\nb\";c", {"\"a;\nb\"", "c"}},
      {"'a\"b;c';d", {"'a\"b;c'", "d"}},
      {"'open;to the end", {"'open;to the end"}},
      {"a b;c", {"a b", "c"}},  // spaces do not separate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THAT(split_ply_text(c.text), ElementsAreArray(c.items));
  }
}

// ReadXml joins, each followed by ';', the texts of those root children that have text. Children
// with element children and empty children are skipped. CDATA counts as text, and whitespace
// between elements adds nothing.
TEST(TemplateDocument, ReadXmlGathersTextChildrenOnly) {
  struct Case {
    const char* xml;
    const char* gathered;
  };
  const Case cases[] = {
      {"<m><h>H</h><p>P1</p><p>P2</p></m>", "H;P1;P2;"},
      {"<m/>", ""},
      {"<m><h>H</h><nested><p>x</p></nested><p>P</p></m>", "H;P;"},
      {"<m><h>H</h><empty/><p>P</p></m>", "H;P;"},
      {"<m><p><![CDATA[a<b]]></p>\n  <q>c</q></m>", "a<b;c;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    platform::XmlDocument doc = platform::XmlDocument::parse_text(c.xml);
    EXPECT_EQ(ReadXml(doc.root(), "unused"), c.gathered);
  }
}

// Only the first exact, case-sensitive "UTF-8" becomes "gbk". In the second document the lowercase
// declaration stays, and the "UTF-8" in the body is the one replaced.
TEST(TemplateDocument, FirstExactUtf8IsReplacedAndTheBytesBecomeByteText) {
  EXPECT_EQ(template_document_text("<?xml version=\"1.0\" encoding=\"UTF-8\"?><m>UTF-8</m>"),
            "<?xml version=\"1.0\" encoding=\"gbk\"?><m>UTF-8</m>");
  EXPECT_EQ(template_document_text("<?xml version=\"1.0\" encoding=\"utf-8\"?><m>UTF-8</m>"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><m>gbk</m>");
  // A GBK byte becomes one character of the same code.
  EXPECT_EQ(template_document_text(std::string("\xD6\xD0", 2)), "\u00D6\u00D0");
}

// Builds a ply as the service sends it: the template text in GBK, then Base64.
std::string ply(const std::string& template_text) {
  return platform::encode_base64_text(platform::utf8_to_gbk(template_text));
}

TEST(TemplateDocument, PliesAreEntriesAfterTheFirstAndDecodeFromGbk) {
  // Base64 without line breaks, as the service sends plies; the declaration names UTF-8, which
  // the replacement turns into gbk before the bytes are parsed.
  auto one_line = [](std::string b64) {
    // The encoder's line breaks must go, because split_ply_text would cut the Base64 into several
    // entries.
    std::erase(b64, '\r');
    std::erase(b64, '\n');
    return b64;
  };
  const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Model><VtCode>5201</VtCode><P>" +
                               one_line(ply("第一联")) + "</P><Nested><x>1</x></Nested><P>" +
                               one_line(ply("第二联")) + "</P><P/><P>" + one_line(ply("第三联")) + "</P></Model>";
  // The list holds VtCode and three P values. Nested has an element child and the empty P has no
  // text, so both are skipped. decode_ply(list, n) reads entry n + 1: ply 0 is list[1], ply 2 is
  // list[3], and ply -1 Base64-decodes "5201" itself.
  const std::vector<std::string> list = ply_list(template_document_text(document));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], "5201");
  EXPECT_EQ(decode_ply(list, 0), "第一联");
  EXPECT_EQ(decode_ply(list, 2), "第三联");
  EXPECT_EQ(decode_ply(list, -1), platform::gbk_to_utf8(platform::decode_base64_text("5201")));

  struct Case {
    int32_t ply;
    const char* message;
  };
  // The message shows the list index, not the ply. Ply 3 asks for index 4 of a four-entry list,
  // and ply -2 for index -1.
  const Case out_of_range[] = {{3, "List index out of bounds (4)"}, {-2, "List index out of bounds (-1)"}};
  for (const Case& c : out_of_range) {
    SCOPED_TRACE(c.ply);
    try {
      decode_ply(list, c.ply);
      ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// A ';' or a line break inside a value adds entries and moves every later ply along.
TEST(TemplateDocument, LineBreaksAndSemicolonsInValuesShiftThePlies) {
  const std::string document = "<Model><h>a;b</h><p>line1\nline2</p><p>P</p></Model>";
  EXPECT_THAT(ply_list(document), ElementsAre("a", "b", "line1", "line2", "P"));
  // Mismatched tags raise XmlParseError. An empty root gives an empty list.
  EXPECT_THROW(ply_list("<Model><p>x</q></Model>"), platform::XmlParseError);
  EXPECT_THAT(ply_list("<Model/>"), IsEmpty());
}

}  // namespace
}  // namespace vellum::common
