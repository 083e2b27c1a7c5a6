/*
 * Tests read_seal_entries and split_seal_entry. The reader walks the children of a MOF root; the
 * name of a child does not matter. In each child that contains a StampNo, every Stamp picture
 * becomes "number,picture", where the number is the latest StampNo before it. Each read also
 * writes stampInfoMesg.txt on drive D when that drive exists. Failing to write that copy is
 * reported through the callback and does not stop the reading. A parse error raises and leaves the
 * output vector untouched.
 */
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/common/seal_entries.h"
#include "platform/base/error.h"
#include "testkit/core/scoped_machine.h"

namespace vellum::common {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Wraps bodies in the GBK declaration and the MOF root that the reader requires.
std::string held(const std::string& bodies) {
  return "<?xml version=\"1.0\" encoding=\"GBK\"?><MOF>" + bodies + "</MOF>";
}

TEST(SealEntries, EveryPictureWithTheLatestNumberBeforeIt) {
  // A private machine that has drives c and d.
  testkit::ScopedMachine machine("cd");
  struct Case {
    const char* name;
    std::string document;
    std::vector<std::string> entries;
  } cases[] = {
      {"two seals", held("<VoucherBody><signNO>1</signNO><Voucher>v</Voucher><StampNo>2</StampNo><Stamp>X</Stamp>"
                         "<StampNo>3</StampNo><Stamp>Y</Stamp><Sign>s</Sign></VoucherBody>"),
       {"2,X", "3,Y"}},
      {"picture before any number", held("<VoucherBody><Stamp>Z</Stamp><StampNo>印1</StampNo><Stamp>W</Stamp></VoucherBody>"),
       {",Z", "印1,W"}},
      {"number without picture", held("<VoucherBody><StampNo>4</StampNo><StampNo>5</StampNo><Stamp>V</Stamp></VoucherBody>"),
       {"5,V"}},
      {"body without numbers is skipped", held("<VoucherBody><Stamp>U</Stamp></VoucherBody><B><StampNo>6</StampNo><Stamp>T</Stamp></B>"),
       {"6,T"}},
      {"other root", "<?xml version=\"1.0\" encoding=\"GBK\"?><Root><VoucherBody><StampNo>1</StampNo><Stamp>S</Stamp></VoucherBody></Root>",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> entries;
    // Any reported reason fails the test, because every case here should write the copy.
    read_seal_entries(c.document, entries, [](const std::string& why) { ADD_FAILURE() << why; });
    EXPECT_EQ(entries, c.entries);
    // The copy is written even for a root other than MOF, which yields no entries.
    EXPECT_TRUE(std::filesystem::exists(machine.drive('d') / "stampInfoMesg.txt"));
  }
  std::vector<std::string> kept{"1,A"};
  // The truncated document raises, and the existing entry stays as it was.
  EXPECT_THROW(read_seal_entries("<MOF><VoucherBody>", kept, nullptr), platform::Error);
  EXPECT_THAT(kept, ElementsAre("1,A"));
}

TEST(SealEntries, DiagnosticCopyNeverCostsTheSeals) {
  const std::string document = held("<VoucherBody><StampNo>2</StampNo><Stamp>X</Stamp></VoucherBody>");
  {  // no drive D: no copy, nothing to report
    // Without drive D there is no copy and nothing is reported.
    testkit::ScopedMachine machine("c");
    std::vector<std::string> entries;
    read_seal_entries(document, entries, [](const std::string& why) { ADD_FAILURE() << why; });
    EXPECT_THAT(entries, ElementsAre("2,X"));
  }
  {  // drive D: cannot take the file: told why, seals still read
    testkit::ScopedMachine machine("cd");
    // A directory with the copy's name makes the write fail. Exactly one reason arrives, and the
    // seal is still returned.
    std::filesystem::create_directory(machine.drive('d') / "stampInfoMesg.txt");
    std::vector<std::string> entries, reasons;
    read_seal_entries(document, entries, [&](const std::string& why) { reasons.push_back(why); });
    EXPECT_THAT(entries, ElementsAre("2,X"));
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_THAT(reasons[0], HasSubstr("cannot write d:/stampInfoMesg.txt"));
  }
}

TEST(SealEntries, SplitIntoNumberAndPicture) {
  struct Case {
    const char* entry;
    const char* number;
    const char* picture;
  } cases[] = {
      {"stamp1,R0lGOD\r\nlhAQ==", "stamp1", "R0lGOD\r\nlhAQ=="},  // the picture's line breaks stay
      {",X", "", "X"},
      {"印1,", "印1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // The split keeps everything after the comma, including CR and LF, as the picture.
    SealEntry e = split_seal_entry(c.entry);
    EXPECT_EQ(e.number, c.number);
    EXPECT_EQ(e.picture, c.picture);
  }
  // An entry with no comma, the empty one included, raises "List index out of bounds".
  for (const char* bad : {"stamp1", ""}) {
    SCOPED_TRACE(bad);
    try {
      split_seal_entry(bad);
      ADD_FAILURE() << "split";
    } catch (const platform::Error& err) {
      EXPECT_THAT(err.what(), HasSubstr("List index out of bounds"));
    }
  }
}

}  // namespace
}  // namespace vellum::common
