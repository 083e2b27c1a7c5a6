/*
 * Checks parsing: parse_bytes decodes by the document's own declaration while parse_text ignores
 * it, failures become XmlParseError with the right kind, line and message and print nothing, a
 * caller's libxml2 error handler survives a parse, external entities are not read, and whitespace
 * between elements is dropped while whitespace-only content stays. The GBK and UTF-8 constants are
 * the same text, so most cases compare against kUtf8Chinese.
 */
#include <gtest/gtest.h>
#include <libxml/xmlerror.h>

#include <string>

#include "platform/xml/xml.h"

using platform::XmlDocument;
using platform::XmlParseError;

namespace {

// "中文凭证" as GBK bytes (from iconv) and as UTF-8.
const std::string kGbkChinese = "\xD6\xD0\xCE\xC4\xC6\xBE\xD6\xA4";
const std::string kUtf8Chinese = "中文凭证";

// A missing Voucher gives first_child nullptr, and text_of then throws; a nullopt shows as
// "<null>" in a failed comparison.
std::string voucher_text(const XmlDocument& doc) {
  return platform::text_of(platform::first_child(doc.root(), "Voucher")).value_or("<null>");
}

}  // namespace

// text defaults to kUtf8Chinese, so only the GB2312 case names its own expectation: its two extra
// bytes exist only in GBK and decode because init_library makes GB2312 an alias of GBK.
TEST(XmlParse, BytesAreDecodedByTheirOwnDeclaration) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text = kUtf8Chinese;
  };
  const Case cases[] = {
      {"GBK", "<?xml version=\"1.0\" encoding=\"GBK\"?><MOF><Voucher>" + kGbkChinese + "</Voucher></MOF>"},
      {"gbk lower case", "<?xml version=\"1.0\" encoding=\"gbk\"?>\r\n<MOF><Voucher>" + kGbkChinese + "</Voucher></MOF>"},
      {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MOF><Voucher>" + kUtf8Chinese + "</Voucher></MOF>"},
      {"GB2312 holding a GBK-only character",
       "<?xml version=\"1.0\" encoding=\"GB2312\"?><MOF><Voucher>" + kGbkChinese + "\x86\xB4</Voucher></MOF>",
       kUtf8Chinese + "喆"},
      {"no declaration", "<MOF><Voucher>" + kUtf8Chinese + "</Voucher></MOF>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const XmlDocument doc = XmlDocument::parse_bytes(c.bytes);
    EXPECT_EQ(voucher_text(doc), c.text);
  }
}

// The declaration names GBK but the bytes are UTF-8; parse_text forces UTF-8 and ignores the
// declaration, so the text is not decoded a second time.
TEST(XmlParse, TextIgnoresTheEncodingItsDeclarationNames) {
  // Decoded voucher text still carries its original declaration; it must not be decoded twice.
  const XmlDocument doc = XmlDocument::parse_text(
      "<?xml version=\"1.0\" encoding=\"GBK\"?><MOF><Voucher>" + kUtf8Chinese + "</Voucher></MOF>");
  EXPECT_EQ(voucher_text(doc), kUtf8Chinese);
}

// Only an end tag naming another element gives MismatchedTag; unclosed elements, empty or non-XML
// input, duplicate attributes, undeclared entities and encoding failures all give Other. A line of
// 0 in a case means the line is not checked.
TEST(XmlParse, MismatchedEndTagIsToldApartFromOtherFaults) {
  struct Case {
    const char* name;
    std::string input;
    XmlParseError::Kind kind;
    int line;
  };
  const Case cases[] = {
      {"end tag of another element", "<Voucher><A>1</B></Voucher>", XmlParseError::Kind::MismatchedTag, 1},
      {"mismatch on line 3", "<MOF>\n<Voucher>\n<A>1</Voucher></A></MOF>", XmlParseError::Kind::MismatchedTag, 3},
      {"unclosed element", "<Voucher><A>1</A>", XmlParseError::Kind::Other, 0},
      {"empty input", "", XmlParseError::Kind::Other, 0},
      {"text only", "not xml", XmlParseError::Kind::Other, 0},
      {"duplicate attribute", "<a x=\"1\" x=\"2\"/>", XmlParseError::Kind::Other, 0},
      {"undeclared entity", "<a>&nbsp;</a>", XmlParseError::Kind::Other, 0},
      {"bytes invalid in the declared encoding",
       "<?xml version=\"1.0\" encoding=\"GBK\"?><a>\xFF\xFF</a>", XmlParseError::Kind::Other, 0},
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"NO-SUCH-CODE\"?><a/>",
       XmlParseError::Kind::Other, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Standard error is captured around each parse so the check at the end sees anything libxml2
    // printed.
    testing::internal::CaptureStderr();
    try {
      XmlDocument::parse_bytes(c.input);
      ADD_FAILURE() << "parsed without error";
    } catch (const XmlParseError& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.what();
      // The cast reaches Error::kind(), which XmlParseError hides with its own kind().
      EXPECT_EQ(static_cast<const platform::Error&>(e).kind(), platform::ErrorKind::Format);
      EXPECT_FALSE(e.detail().empty());
      // what() is "XML parse error at line N: " followed by the detail.
      EXPECT_NE(std::string(e.what()).find(e.detail()), std::string::npos);
      if (c.line != 0) {
        EXPECT_EQ(e.line(), c.line) << e.what();
      }
    }
    // libxml2 prints nothing of its own.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

namespace {
// Counts calls to a structured handler installed outside the parser, to show that parse errors
// bypass it.
int g_outer_handler_calls = 0;
void outer_handler(void*, xmlErrorPtr) { ++g_outer_handler_calls; }
}  // namespace

// ErrorCapture saves the installed handler, replaces it for the parse and restores it in its
// destructor; the test removes the handler at the end so later tests see the default.
TEST(XmlParse, CallersOwnErrorHandlerIsPutBack) {
  xmlSetStructuredErrorFunc(nullptr, &outer_handler);
  EXPECT_THROW(XmlDocument::parse_bytes("<a><b></a>"), XmlParseError);
  EXPECT_EQ(g_outer_handler_calls, 0);  // our parse errors do not reach it ...
  EXPECT_EQ(xmlStructuredError, &outer_handler);  // ... and it is in place again afterwards
  xmlSetStructuredErrorFunc(nullptr, nullptr);
}

// The SYSTEM entity is not substituted, so the root holds an entity reference instead of text:
// text_of throws and the UTF-8 output still shows "&e;".
TEST(XmlParse, ExternalEntitiesAreNeverRead) {
  const XmlDocument doc = XmlDocument::parse_bytes(
      "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><a>&e;</a>");
  EXPECT_THROW(platform::text_of(doc.root()), platform::Error);
  EXPECT_NE(doc.to_utf8().find("<a>&e;</a>"), std::string::npos) << doc.to_utf8();
}

TEST(XmlParse, WhitespaceBetweenElementsIsNotContent) {
  const XmlDocument doc = XmlDocument::parse_bytes(
      "<MOF>\n  <Is_Cancel></Is_Cancel>\n  <Body>\n    <Voucher signNO=\"2\">  </Voucher>\n  </Body>\n</MOF>\n");
  // Only the two elements count as children, as the voucher readers expect.
  int children = 0;
  // Walks the raw children rather than element_children, so any whitespace text node left between
  // elements would be counted.
  for (xmlNodePtr n = doc.root()->children; n != nullptr; n = n->next) ++children;
  EXPECT_EQ(children, 2);
  xmlNodePtr voucher = platform::first_child(platform::first_child(doc.root(), "Body"), "Voucher");
  ASSERT_NE(voucher, nullptr);
  EXPECT_EQ(platform::text_of(voucher), "  ");  // whitespace as the only content is kept
}
