// The control's area through the host: pages rendered by the real control for a voucher the
// e-voucher simulator serves, sent to the page as PNG chunks.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "bridge/host/tests/host_connection.h"
#include "platform/dynlib/dynlib.h"
#include "platform/paths/paths.h"
#include "platform/text/base64_text.h"
#include "testkit/evoucher/evoucher_simulator.h"

namespace bridge {
namespace {

using host_test::Connection;
using host_test::SessionTest;

// A picture of the control's area: its header and the PNG its chunks carry.
struct AreaPicture {
  // The "view" message that announces the picture: its size, place, page, pages, zoom, seq and
  // chunk count.
  json header;
  // The bytes of every chunk, decoded and joined in order.
  std::string png;
};

// Reads one picture: the header, which must be the first message past any boxes, then exactly the
// number of chunks it announces.
AreaPicture receive_picture(Connection& c, std::vector<std::string>& boxes) {
  AreaPicture picture;
  picture.header = c.receive_past_boxes(boxes);
  EXPECT_EQ(picture.header["type"], "view") << picture.header.dump();
  // A header without "chunks" counts as none, so no chunk is read.
  for (int i = 0; i < picture.header.value("chunks", 0); ++i) {
    json chunk = c.receive();
    EXPECT_EQ(chunk["type"], "view_chunk");
    // Each chunk carries its picture's seq and its own index, counted from 0, and fits under the
    // message limit.
    EXPECT_EQ(chunk["seq"], picture.header["seq"]);
    EXPECT_EQ(chunk["index"], i);
    EXPECT_LE(chunk.dump().size(), kMaxMessageBytes);
    // Canonical decoding makes any non-canonical base64 in a chunk fail the test.
    picture.png += platform::decode_base64(chunk["data"].get<std::string>(), platform::Base64Policy::Canonical);
  }
  return picture;
}

TEST_F(SessionTest, AVoucherMadeCurrentIsSentAsPicturesBeforeTheCallsAnswerAndPagesOnRequest) {
  // Loads the signing library under the name the control asks for, inside the test machine's
  // system folder.
  platform::add_dll_mapping(platform::machine().system_dir, "SureCSPAPI.dll", SVS_LIBRARY_PATH);
  testkit::evoucher::EvoucherSimulator evoucher;
  // The member name is used as the simulator spells it.
  evoucher.set_answer("verfiyVoucherOriginal", std::monostate{});  // the service accepts the page's text
  auto c = connect(settings());
  ASSERT_EQ(hello(*c)["type"], "ready");
  std::vector<std::string> boxes;
  auto call = [&](int id, const char* member, json args) {
    c->send({{"type", "call"}, {"id", id}, {"member", member}, {"kind", "method"}, {"args", std::move(args)}});
  };
  // No signing server runs here: binding reports that in a box, and nothing after it may.
  call(1, "SetEvoucherServiceUrl", {evoucher.endpoint_url()});
  EXPECT_EQ(c->receive_past_boxes(boxes)["id"], 1);
  // Boxes from the earlier steps are cleared, so the last check counts only boxes that came after
  // them.
  boxes.clear();
  call(2, "Initialize", {"CERT-0001", "110000", 2026, "5201", "PF-1", 1, 0, 0});
  EXPECT_EQ(c->receive_past_boxes(boxes), (json{{"type", "result"}, {"id", 2}, {"result", 0}}));
  call(3, "addVoucher",
       {"p-9",
        "<Voucher><AdmDivName>北京市本级</AdmDivName><VoucherNo>p-9</VoucherNo><VouDate>2026-12-10</VouDate>"
        "<PayAcctName>页面提供的付款人</PayAcctName><PayAmt>880.00</PayAmt><DetailList><D><AgencyName>演示单位"
        "</AgencyName><PayAmt>880.00</PayAmt></D></DetailList></Voucher>"});
  EXPECT_EQ(c->receive_past_boxes(boxes), (json{{"type", "result"}, {"id", 3}, {"result", 0}}));

  call(4, "SetCurrentVoucher", {"p-9"});
  // The picture comes before the call's result, since the session sends a changed area first.
  AreaPicture shown = receive_picture(*c, boxes);
  EXPECT_EQ(c->receive(), (json{{"type", "result"}, {"id", 4}, {"result", 0}}));
  // The eight-byte PNG signature.
  EXPECT_EQ(shown.png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_GT(shown.header["width"].get<int>(), shown.header["height"].get<int>());  // a landscape ply
  EXPECT_EQ(shown.header["page"], 0);
  EXPECT_GE(shown.header["pages"].get<int>(), 1);
  // When the build folder is known, the picture is kept as an artifact to look at.
  if (const char* build = std::getenv("PROJECT_BINARY_DIR")) {
    std::filesystem::create_directories(std::filesystem::path(build) / "artifacts" / "bridge");
    std::ofstream(std::filesystem::path(build) / "artifacts" / "bridge" / "control_area.png", std::ios::binary)
        << shown.png;
  }

  c->send({{"type", "view"}, {"id", 5}, {"action", "zoom"}, {"zoom", 0.5}});
  AreaPicture zoomed = receive_picture(*c, boxes);
  EXPECT_EQ(c->receive(), (json{{"type", "result"}, {"id", 5}, {"result", 0}}));
  EXPECT_EQ(zoomed.header["zoom"], 0.5);
  // Half the zoom gives about half the width, within two pixels of rounding.
  EXPECT_NEAR(zoomed.header["width"].get<double>(), shown.header["width"].get<double>() / 2, 2);

  // A call that leaves the area alone sends no picture.
  call(6, "GetLastErr", json::array());
  EXPECT_EQ(c->receive(), (json{{"type", "result"}, {"id", 6}, {"result", ""}}));
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

}  // namespace
}  // namespace bridge

namespace bridge {
namespace {

// A PDF of three A4 pages, each with a filled box.
void write_three_page_pdf(const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  std::string body = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  // Objects are numbered from 1 in the order they are added, and each offset is taken before its
  // text, as the xref table needs.
  auto object = [&](const std::string& text) {
    offsets.push_back(body.size());
    body += std::to_string(offsets.size()) + " 0 obj\n" + text + "\nendobj\n";
  };
  object("<</Type/Catalog/Pages 2 0 R>>");
  object("<</Type/Pages/Kids[3 0 R 4 0 R 5 0 R]/Count 3>>");
  // Objects 3 to 5 are the three pages; all share content stream 6.
  for (int i = 0; i < 3; ++i) object("<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Contents 6 0 R>>");
  std::string stream = "0 0 1 rg 50 700 200 100 re f";
  object("<</Length " + std::to_string(stream.size()) + ">>\nstream\n" + stream + "\nendstream");
  size_t xref = body.size();
  // The table has one entry per object plus the free entry 0: seven in all.
  body += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[24];
    // Each entry is exactly 20 bytes (10 digits, space, 5 digits, space, "n", space, newline),
    // which the 24-byte buffer holds with its terminator.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    body += line;
  }
  body += "trailer\n<</Size " + std::to_string(offsets.size() + 1) + "/Root 1 0 R>>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  out << body;
}

TEST_F(SessionTest, AShownPdfIsSentAsPicturesAndPagesAndZoomsOnRequest) {
  std::filesystem::path pdf = platform::machine().root / "three.pdf";
  write_three_page_pdf(pdf);
  auto c = connect(settings());
  ASSERT_EQ(hello(*c)["type"], "ready");
  std::vector<std::string> boxes;
  c->send({{"type", "call"}, {"id", 1}, {"member", "previewPdfFile"}, {"kind", "method"}, {"args", {pdf.string()}}});
  AreaPicture first = receive_picture(*c, boxes);
  // At zoom 1 an A4 page of 595 by 842 points is drawn at that size, showing page 0 of 3.
  EXPECT_EQ((std::vector<int>{first.header["width"], first.header["height"], first.header["page"],
                              first.header["pages"], first.header["left"], first.header["top"]}),
            (std::vector<int>{595, 842, 0, 3, 202, 0}));
  EXPECT_EQ(first.png.substr(1, 3), "PNG");
  EXPECT_EQ(c->receive_past_boxes(boxes), (json{{"type", "result"}, {"id", 1}, {"result", 0}}));

  struct Step {
    const char* action;
    double zoom;
    int page, width, left, top;
  } steps[] = {{"next", 0, 1, 595, 202, 0},
               {"zoom", 0.5, 1, 298, 351, 140},
               {"last", 0, 2, 298, 351, 140},
               {"next", 0, 2, 298, 351, 140}};
  int id = 2;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.action);
    // The zoom field goes with every action but is read only for "zoom".
    c->send({{"type", "view"}, {"id", id}, {"action", s.action}, {"zoom", s.zoom}});
    AreaPicture shown = receive_picture(*c, boxes);
    EXPECT_EQ(shown.header["page"], s.page);
    EXPECT_EQ(shown.header["width"], s.width);
    EXPECT_EQ(shown.header["left"], s.left);
    EXPECT_EQ(shown.header["top"], s.top);
    // Each view action's result is the page now shown.
    EXPECT_EQ(c->receive_past_boxes(boxes), (json{{"type", "result"}, {"id", id}, {"result", s.page}}));
    ++id;
  }
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace bridge
