/*
 * Exercises the DOM helpers against small literal documents: the single-text-node rule of text_of,
 * building and writing documents in GBK and UTF-8, exact-name navigation, refusal of invalid names
 * and of text that is not UTF-8, and move-only ownership of XmlDocument. Each test parses or
 * creates its own document, so no state is shared between tests. Several tests check the document
 * after a call as well as the returned value, because text_of can change the tree and a refused
 * build call must leave it unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xml/xml.h"

using platform::XmlDocument;

// Each case is parsed and text_of is called on the root: readable cases must return the expected
// optional, and the others must throw a Format error that names the root element. Text beside a
// child element, a comment or a CDATA section counts as two nodes and is refused.
TEST(XmlText, SingleTextNodeRule) {
  struct Case {
    const char* xml;
    std::optional<std::string> text;  // expected text when readable
    bool throws;
  };
  const Case cases[] = {
      {"<a>x</a>", "x", false},
      {"<a><![CDATA[<b>&]]></a>", "<b>&", false},
      {"<a>x &amp; &lt;y&gt; &#x4E2D;</a>", "x & <y> 中", false},
      {"<a/>", std::nullopt, false},
      {"<a></a>", std::nullopt, false},
      {"<a><b>x</b></a>", std::nullopt, true},
      {"<a>x<b/></a>", std::nullopt, true},
      {"<a>x<!--note--></a>", std::nullopt, true},
      {"<a>x<![CDATA[y]]></a>", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    // Without a declaration the literal is read as UTF-8, and the character references in the
    // third case come back as UTF-8 text.
    const XmlDocument doc = XmlDocument::parse_bytes(c.xml);
    if (c.throws) {
      try {
        platform::text_of(doc.root());
        // Reached only when text_of returned instead of throwing.
        ADD_FAILURE() << "read text of mixed content";
      } catch (const platform::Error& e) {
        EXPECT_EQ(e.kind(), platform::ErrorKind::Format);
        EXPECT_STREQ(e.what(), "Element \"a\" does not contain a single text node");
      }
    } else {
      EXPECT_EQ(platform::text_of(doc.root()), c.text);
    }
  }
}

// text_of changes the tree: the first read of an element with no children adds an empty text node,
// so the same element answers nullopt once and "" afterwards.
TEST(XmlText, ReadingAnEmptyElementGivesItAnEmptyTextNode) {
  const XmlDocument doc = XmlDocument::parse_bytes("<a><b/></a>");
  xmlNodePtr b = platform::first_child(doc.root(), "b");
  EXPECT_EQ(platform::text_of(b), std::nullopt);
  // ASSERT stops the test here, since the next line dereferences the child.
  ASSERT_NE(b->children, nullptr);
  EXPECT_EQ(b->children->type, XML_TEXT_NODE);
  EXPECT_EQ(platform::text_of(b), "");  // the second read sees the new empty text node
}

// Builds a tree holding non-ASCII text, markup characters and a character outside GBK, then checks
// the GBK bytes, reads them back, and compares with the UTF-8 output of the same tree.
TEST(XmlBuild, GbkOutputIsDeclaredEncodedAndReadsBack) {
  XmlDocument doc = XmlDocument::create("MOF");
  platform::add_child(doc.root(), "VoucherCount", "1");
  xmlNodePtr body = platform::add_child(doc.root(), "VoucherBody");
  platform::set_attribute(body, "VoucherNo", "中文-1 & \"2\"");
  platform::add_child(body, "Voucher", "中文凭证 <&> 😀");
  platform::add_child(body, "Empty", "");

  const std::string bytes = doc.to_gbk_bytes();
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"GBK\"?>";
  // rfind with position 0 is 0 only when the declaration starts the output.
  EXPECT_EQ(bytes.rfind(declaration, 0), 0u) << bytes;
  // GBK bytes of 中文凭证 (from iconv), markup escaped, the character GBK lacks kept as a reference.
  EXPECT_NE(bytes.find("<Voucher>\xD6\xD0\xCE\xC4\xC6\xBE\xD6\xA4 &lt;&amp;&gt; &#128512;</Voucher>"),
            std::string::npos) << bytes;
  // The UTF-8 literal must not appear anywhere, so every text went through the GBK conversion.
  EXPECT_EQ(bytes.find("中"), std::string::npos);  // no UTF-8 left in the output

  // parse_bytes takes GBK from the written declaration, so the attribute and text come back as the
  // original UTF-8, including the character written as a reference.
  const XmlDocument back = XmlDocument::parse_bytes(bytes);
  xmlNodePtr back_body = platform::first_child(back.root(), "VoucherBody");
  EXPECT_EQ(platform::attribute(back_body, "VoucherNo"), "中文-1 & \"2\"");
  EXPECT_EQ(platform::text_of(platform::first_child(back_body, "Voucher")), "中文凭证 <&> 😀");
  EXPECT_EQ(platform::text_of(platform::first_child(back.root(), "VoucherCount")), "1");

  // The UTF-8 output needs no reference for that character; only markup is escaped.
  const std::string utf8 = doc.to_utf8();
  EXPECT_EQ(utf8.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << utf8;
  EXPECT_NE(utf8.find("<Voucher>中文凭证 &lt;&amp;&gt; 😀</Voucher>"), std::string::npos) << utf8;
}

// A document parsed from a UTF-8 declaration with standalone="yes" is still written declared as
// GBK, and its body stays on one line as parsed.
TEST(XmlBuild, ParsedDocumentIsWrittenAsVersionOneGbk) {
  const XmlDocument doc = XmlDocument::parse_bytes(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Root><Stamp No=\"3\">s</Stamp></Root>");
  const std::string bytes = doc.to_gbk_bytes();
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"GBK\"", 0), 0u) << bytes;
  EXPECT_NE(bytes.find("<Root><Stamp No=\"3\">s</Stamp></Root>"), std::string::npos) << bytes;
}

// set_text removes child elements and trailing text alike and stores the string literally, so on
// output its "&" is escaped again into "&amp;amp;".
TEST(XmlBuild, SetTextReplacesContentLiterally) {
  XmlDocument doc = XmlDocument::parse_bytes("<a><b>old</b><c/>tail</a>");
  platform::set_text(doc.root(), "x &amp; y");
  EXPECT_EQ(platform::text_of(doc.root()), "x &amp; y");  // no entity parsing on the way in
  EXPECT_TRUE(platform::element_children(doc.root()).empty());
  EXPECT_NE(doc.to_utf8().find("<a>x &amp;amp; y</a>"), std::string::npos) << doc.to_utf8();
}

// Covers case, prefix and node-type rules in one document: the comment and text before the
// elements are skipped, "voucher" and "Voucher" are different names, and an unprefixed name
// matches neither a prefixed element nor a prefixed attribute.
TEST(XmlNavigate, NamesMatchExactlyAndOnlyElementsCount) {
  const XmlDocument doc = XmlDocument::parse_bytes(
      "<soapenv:Envelope xmlns:soapenv=\"urn:e\" xmlns:xsi=\"urn:x\">"
      "<!--c-->text<voucher/><Voucher n=\"1\"/><Voucher n=\"2\"/>"
      "<soapenv:Body xsi:type=\"t\" plain=\"p\"/></soapenv:Envelope>");
  xmlNodePtr root = doc.root();
  EXPECT_EQ(platform::name_of(root), "soapenv:Envelope");
  EXPECT_EQ(platform::attribute(platform::first_child(root, "Voucher"), "n"), "1");
  EXPECT_EQ(platform::first_child(root, "VOUCHER"), nullptr);
  EXPECT_EQ(platform::first_child(root, "Body"), nullptr);  // the prefix is part of the name
  xmlNodePtr body = platform::first_child(root, "soapenv:Body");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(platform::attribute(body, "xsi:type"), "t");
  EXPECT_EQ(platform::attribute(body, "type"), std::nullopt);
  EXPECT_EQ(platform::attribute(body, "plain"), "p");
  EXPECT_EQ(platform::attribute(body, "missing"), std::nullopt);

  std::vector<std::string> names;
  for (xmlNodePtr n : platform::element_children(root)) names.push_back(platform::name_of(n));
  EXPECT_EQ(names, (std::vector<std::string>{"voucher", "Voucher", "Voucher", "soapenv:Body"}));
  // Null parents give nullptr and an empty list instead of throwing.
  EXPECT_EQ(platform::first_child(nullptr, "x"), nullptr);
  EXPECT_TRUE(platform::element_children(nullptr).empty());
}

// Each name is refused by all three entry points: empty, holding a space or markup, starting with
// a digit, or holding a NUL (built with an explicit length, since the literal would stop there).
TEST(XmlBuild, InvalidNamesAreRefused) {
  XmlDocument doc = XmlDocument::create("Root");
  const std::string names[] = {"", "a b", "1abc", "a<b", "a>", std::string("a\0b", 3)};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_THROW(platform::add_child(doc.root(), name), platform::Error);
    EXPECT_THROW(platform::set_attribute(doc.root(), name, "v"), platform::Error);
    EXPECT_THROW(XmlDocument::create(name), platform::Error);
  }
  // The refused calls left the root without children or attributes, so the checks ran before
  // anything was added.
  EXPECT_TRUE(platform::element_children(doc.root()).empty());
  EXPECT_EQ(doc.root()->properties, nullptr);
}

TEST(XmlBuild, TextThatIsNotUtf8IsRefusedNotWrittenHalf) {
  // Such text once made the GBK output stop in the middle of the document without an error.
  XmlDocument doc = XmlDocument::create("a");
  xmlNodePtr b = platform::add_child(doc.root(), "b", "kept");
  // Cases: bytes that never begin UTF-8, a lead byte without its continuation, and an embedded
  // NUL.
  const std::string bad[] = {std::string("x\xFF\xFEy"), std::string("\xC3"), std::string("a\0b", 3)};
  for (const auto& text : bad) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_THROW(platform::set_text(b, text), platform::Error);
    EXPECT_THROW(platform::add_child(doc.root(), "c", text), platform::Error);
    EXPECT_THROW(platform::set_attribute(doc.root(), "n", text), platform::Error);
  }
  // The old text, the single child and a complete GBK output show that no refused call changed the
  // tree.
  EXPECT_EQ(platform::text_of(b), "kept");
  EXPECT_EQ(platform::element_children(doc.root()).size(), 1u);
  const std::string bytes = doc.to_gbk_bytes();
  EXPECT_NE(bytes.find("<a><b>kept</b></a>"), std::string::npos) << bytes;
}

// The moved-from object holds no document: root() gives nullptr and writing throws. It can be
// assigned again, and move assignment frees the target's earlier document before taking the new
// one.
TEST(XmlDocumentOwnership, MoveLeavesTheSourceEmpty) {
  XmlDocument a = XmlDocument::create("A");
  XmlDocument b = std::move(a);
  EXPECT_EQ(a.root(), nullptr);
  EXPECT_EQ(platform::name_of(b.root()), "A");
  EXPECT_THROW(a.to_gbk_bytes(), platform::Error);
  a = XmlDocument::create("C");
  b = std::move(a);
  EXPECT_EQ(platform::name_of(b.root()), "C");
}
