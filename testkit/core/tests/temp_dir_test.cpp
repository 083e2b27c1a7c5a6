/*
 * Checks that each testkit::TempDir owns a new, empty folder of its own and deletes it with all
 * its contents, even a read-only subfolder. Moving hands the folder over, leaving the source with
 * an empty path; move assignment deletes the folder the target held.
 */
#include "testkit/core/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

TEST(TempDir, EachInstanceOwnsAFreshFolderRemovedWithItsContents) {
  fs::path kept;
  {
    testkit::TempDir a;
    testkit::TempDir b;
    EXPECT_NE(a.path(), b.path());
    EXPECT_TRUE(fs::is_directory(a.path()));
    EXPECT_TRUE(fs::is_empty(a.path()));

    // Read-only leftovers must not keep the folder alive.
    fs::create_directories(a / "sub" / "deeper");
    std::ofstream(a / "sub" / "deeper" / "file.txt") << "x";
    // With owner read and execute but no write, the file inside cannot be unlinked until write
    // permission is given back.
    fs::permissions(a / "sub" / "deeper", fs::perms::owner_read | fs::perms::owner_exec);
    kept = a.path();
  }
  EXPECT_FALSE(fs::exists(kept));
}

TEST(TempDir, MoveHandsOverOwnership) {
  testkit::TempDir source;
  const fs::path where = source.path();
  {
    testkit::TempDir target = std::move(source);
    EXPECT_EQ(target.path(), where);
    EXPECT_TRUE(source.path().empty());
  }
  EXPECT_FALSE(fs::exists(where));

  testkit::TempDir first;
  testkit::TempDir second;
  const fs::path first_path = first.path();
  const fs::path second_path = second.path();
  first = std::move(second);  // the folder first owned is released at once
  EXPECT_FALSE(fs::exists(first_path));
  EXPECT_EQ(first.path(), second_path);
  EXPECT_TRUE(fs::exists(second_path));
}
