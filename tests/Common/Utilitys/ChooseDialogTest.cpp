/*
 * Drives the file and folder choosers without a screen and checks the path they hand back, then
 * tests filter parsing and wildcard matching directly. Each dialog test queues its clicks, typing
 * and box answers on the headless host first, because the chooser call that follows plays them
 * before it returns. One buffer carries the starting place in and the choice out, so a later call
 * in the same test starts from the earlier result unless SetPath resets it.
 */
#include "Common/Utilitys/ChooseDialog.h"

#include <gtest/gtest.h>

#include <string>

#include "lwfixture/lib/TempDir.h"
#include "platform/ui/FileChooser.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/MessageBox.h"

namespace {

using namespace plat::ui;

class ChooseDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.WriteFile(u"a.png", "png"));
    ASSERT_TRUE(dir_.WriteFile(u"b.txt", "txt"));
    ASSERT_TRUE(dir_.WriteFile(u"sub\\c.PNG", "png"));
    SetCurrentHost(&host_);
    root_ = dir_.Path();
    root_.pop_back();  // without the last '/'
  }
  // The host is a member of the fixture, so the current-host pointer has to be dropped before the
  // fixture is destroyed.
  void TearDown() override { SetCurrentHost(nullptr); }
  void SetPath(std::u16string_view p) {
    // The copy writes no terminator; the zero fill supplies it and wipes the tail of a longer
    // earlier path. The text must be shorter than kChooseDialogPathChars.
    std::fill(std::begin(path_), std::end(path_), 0);
    std::copy(p.begin(), p.end(), path_);
  }
  lwfix::TempDir dir_;
  HeadlessHost host_;
  std::u16string root_;
  char16_t path_[kChooseDialogPathChars] = {};
};

// Descriptions and pattern lists alternate, each ended by a zero; the literal's own terminator
// adds the empty string that closes the list.
const char16_t kFilter[] = u"画像\0*.png;*.jpg\0全て\0*.*\0";

TEST_F(ChooseDialogTest, AFileIsChosenFromTheFilteredListOrByName) {
  // Rows: "..", "sub/", "a.png" (b.txt is filtered out).
  SetPath(root_);
  host_.Select(chooser::List, 2).Click(1);
  ASSERT_TRUE(ChooseFileDialog(path_, nullptr, u"画像を開く", kFilter));
  EXPECT_EQ(std::u16string(path_), root_ + u"/a.png");
  // A click on a folder opens it; a typed name is taken from there.
  SetPath(root_ + u"\\a.png");
  host_.Cell(chooser::List, 1, 0).Type(chooser::Name, u"c.PNG").Click(1);
  ASSERT_TRUE(ChooseFileDialog(path_, nullptr, u"画像を開く", kFilter));
  EXPECT_EQ(std::u16string(path_), root_ + u"/sub/c.PNG");
  ASSERT_EQ(host_.Dialogs().size(), 2u);
  EXPECT_EQ(host_.Dialogs()[1].caption, u"画像を開く");
}

TEST_F(ChooseDialogTest, AMissingFileIsRefusedAndCancelKeepsThePath) {
  SetPath(root_);
  // The first click raises the missing-file box, IdOk closes it, and the chooser stays open until
  // the second click cancels it.
  host_.Type(chooser::Name, u"none.png").Click(1).Answer(plat::ui::box::IdOk).Click(2);
  EXPECT_FALSE(ChooseFileDialog(path_, nullptr, u"開く", kFilter));
  EXPECT_EQ(std::u16string(path_), root_);
  ASSERT_EQ(host_.Boxes().size(), 1u);
  EXPECT_FALSE(host_.Boxes()[0].unattended);
  EXPECT_NE(host_.Boxes()[0].text.find(u"ファイルが見つかりません。"), std::u16string::npos);
  // Nobody there: the chooser takes its default button, which on a folder
  // with no name typed chooses nothing; then it closes as cancelled.
  EXPECT_FALSE(ChooseFileDialog(path_, nullptr, u"開く", nullptr));
  EXPECT_EQ(std::u16string(path_), root_);
}

TEST_F(ChooseDialogTest, TheFolderChooserStartsAtTheNearestExistingFolder) {
  SetPath(root_ + u"\\sub\\missing\\deeper");
  host_.Click(1);
  ASSERT_TRUE(ChooseFolderDialog(path_, nullptr, u"フォルダ"));
  EXPECT_EQ(std::u16string(path_), root_ + u"/sub\\");
  // Selecting a sub-folder chooses it.
  SetPath(root_);
  host_.Select(chooser::List, 1).Click(1);
  ASSERT_TRUE(ChooseFolderDialog(path_, nullptr, u"フォルダ"));
  EXPECT_EQ(std::u16string(path_), root_ + u"/sub\\");
  // Cancel answers whether the path is still not empty.
  host_.Click(2);
  EXPECT_TRUE(ChooseFolderDialog(path_, nullptr, u"フォルダ"));
  SetPath(u"");
  host_.Click(2);
  EXPECT_FALSE(ChooseFolderDialog(path_, nullptr, u"フォルダ"));
}

TEST(FileFilters, ListsAndWildcards) {
  auto filters = ParseFilterList(kFilter);
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].description, u"画像");
  EXPECT_EQ(filters[0].patterns, (std::vector<std::u16string>{u"*.png", u"*.jpg"}));
  EXPECT_EQ(ParseFilterList(nullptr)[0].patterns[0], u"*.*");
  struct Case {
    const char16_t* name;
    const char16_t* pattern;
    bool match;
  } cases[] = {
      {u"a.PNG", u"*.png", true}, {u"a.png.txt", u"*.png", false}, {u"noext", u"*.*", true},
      {u"ab.txt", u"a?.txt", true}, {u"abc.txt", u"a?.txt", false}, {u"x", u"*", true},
  };
  // Case is ignored, the whole name must match, ? takes exactly one character, and *.* accepts
  // even a name without a dot.
  for (const Case& c : cases) EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.match);
}

}  // namespace
