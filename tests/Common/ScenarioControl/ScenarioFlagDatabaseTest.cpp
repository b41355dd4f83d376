/*
 * Exercises the scenario flag database in two ways: by loading generated text from a temporary
 * folder, and by calling the set and database operations directly. The load tests describe their
 * input as FlagSetSource lists, which LoadSets turns into a file and hands to the database. One
 * checks lookup, order and index numbering after a good load, another checks the result code,
 * trace text and surviving sets after a bad one. The last test needs no input file and covers
 * limits, null arguments and duplicates.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/ScenarioControl/ScenarioFlagDatabase.h"
#include "Common/TraceCapture.h"
#include "Lib/app/CRC.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/scenario/FlagDatabaseWriter.h"

namespace {

using lwfix::FlagSetSource;

// A failed write is recorded without stopping, so the load still runs and its result goes back to
// the caller to judge.
Result LoadSets(CScenarioFlagDatabase* db, const std::vector<FlagSetSource>& sets, lwfix::TempDir* dir) {
  const std::string text = lwfix::BuildFlagDatabaseText(sets);
  EXPECT_TRUE(dir->WriteFile(u"flags.dtax", text));
  return db->LoadFile((*dir / u"flags.dtax").c_str(), nullptr);
}

TEST(ScenarioFlagDatabase, KeepsSetsByKeyAndEntriesInFileOrder) {
  lwfix::TempDir dir;
  // At 70 units this is over the 63 that a record keeps; the load is expected to succeed and cut
  // the comment, not reject it.
  const std::u16string longComment(70, u'注');
  std::vector<FlagSetSource> sets = {
      {u"system", u"common", 1,
       {{false, u"opened_title", {}, u"title shown"},
        {true, u"----", {}, {}},
        {false, u"cleared", 10, {}},
        {true, u"----", {}, {}},  // the same separator text again
        {false, u"after", {}, longComment}}},
      {u"chapter", u"第一章", 2, {{false, u"met", {}, {}}}},
  };
  CScenarioFlagDatabase db;
  ASSERT_EQ(LoadSets(&db, sets, &dir), hr::Ok);
  ASSERT_EQ(db.GetCount(), 2);
  // Key order: "\"chapter\"…" before "\"system\"…".
  EXPECT_EQ(db.GetSetAt(0), db.FindSet(u"\"chapter\" @ 第一章[2]"));
  // With two sets the valid positions are 0 and 1, so 2 and -1 both give null.
  EXPECT_EQ(db.GetSetAt(db.GetCount()), nullptr);
  EXPECT_EQ(db.GetSetAt(-1), nullptr);
  const CScenarioFlagInfoSet* set = db.FindSet(u"\"system\" @ common[1]");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(std::u16string(set->GetName()), u"common");
  EXPECT_EQ(set->GetValue(), 1);
  ASSERT_EQ(set->GetCount(), 5);
  struct Want {
    const char16_t* name;
    i32 index;
    std::u16string comment;
  };
  // A flag without an index takes the previous flag's plus one, starting from 0: "cleared" states
  // 10, so "after" gets 11. The separators hold -1 and do not advance the numbering.
  const Want want[] = {{u"opened_title", 0, u"title shown"}, {u"----", -1, u""}, {u"cleared", 10, u""},
                       {u"----", -1, u""}, {u"after", 11, longComment.substr(0, 63)}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const ScenarioFlagRecord* r = set->GetFlagAt(i);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::u16string(r->name), want[i].name);
    EXPECT_EQ(r->index, want[i].index);
    EXPECT_EQ(std::u16string(r->comment), want[i].comment);
  }
  EXPECT_EQ(set->FindFlag(u"cleared"), set->GetFlagAt(2));
  EXPECT_EQ(set->FindFlag(u"----"), nullptr);  // separators are not flags
  EXPECT_EQ(set->GetFlagAt(5), nullptr);
}

TEST(ScenarioFlagDatabase, FaultsStopTheLoadAndKeepWhatCameBefore) {
  struct Case {
    const char* name;
    std::vector<FlagSetSource> sets;
    HRESULT expected;
    const char16_t* trace;
    // The set being read when the fault occurs stays in the database, so even a fault in the first
    // set leaves a count of 1.
    int setsKept;
  };
  // In the second row flag "x" comes before the separator, yet the comment still fails: a
  // separator ends the flag that a comment could attach to.
  const Case cases[] = {
      {"index before any flag", {{u"a", u"b", 1, {{true, u"--", 3, {}}}}}, kHrBrokenData, u"flag が定義されていません。", 1},
      {"comment after a separator", {{u"a", u"b", 1, {{false, u"x", {}, {}}, {true, u"--", {}, u"c"}}}}, kHrBrokenData,
       u"flag が定義されていません。", 1},
      {"two flags of one name", {{u"a", u"b", 1, {{false, u"x", {}, {}}, {false, u"x", {}, {}}}}}, kHrAlreadyExists,
       u"exists", 1},
      {"two sets of one key", {{u"a", u"b", 1, {}}, {u"a", u"b", 1, {}}}, kHrAlreadyExists, u"exists", 1},
      {"a flag name of 64 units", {{u"a", u"b", 1, {{false, std::u16string(64, u'x'), {}, {}}}}}, kHrTextTooLong,
       u"too long", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lwfix::TempDir dir;
    // Must exist before the load so that it catches the messages traced during it.
    lwtest::TraceCapture trace;
    CScenarioFlagDatabase db;
    EXPECT_EQ(LoadSets(&db, c.sets, &dir), c.expected);
    EXPECT_TRUE(trace.Has(c.trace));
    EXPECT_EQ(db.GetCount(), c.setsKept);
  }
}

TEST(ScenarioFlagDatabase, SetOperations) {
  CScenarioFlagInfoSet set;
  ScenarioFlagRecord* r = nullptr;
  ASSERT_EQ(set.AddFlag(u"b", 4, u"two", &r), hr::Ok);
  EXPECT_EQ(r->index, 4);
  ASSERT_EQ(set.AddFlag(u"a", 5, nullptr, nullptr), hr::Ok);
  lwtest::TraceCapture trace;
  EXPECT_EQ(set.AddFlag(nullptr, 0, nullptr, nullptr), hr::InvalidArg);
  // Unlike the file load, which shortens a long comment, a direct add refuses 64 units and leaves
  // the set unchanged.
  EXPECT_EQ(set.AddFlag(u"c", 0, std::u16string(64, u'c').c_str(), nullptr), kHrTextTooLong);
  EXPECT_EQ(set.GetCount(), 2);
  EXPECT_EQ(set.RemoveFlag(u"zz"), hr::False);
  EXPECT_EQ(set.GetCount(), 2);
  EXPECT_EQ(set.RemoveFlag(u"b"), hr::Ok);
  EXPECT_EQ(set.FindFlag(u"b"), nullptr);
  // Removing "b" closes the gap, so "a" moves from position 1 to 0.
  EXPECT_EQ(std::u16string(set.GetFlagAt(0)->name), u"a");
  EXPECT_EQ(set.SetName(std::u16string(63, u'n').c_str()), hr::Ok);
  EXPECT_EQ(set.SetName(std::u16string(64, u'n').c_str()), kHrTextTooLong);
  set.Clear();
  EXPECT_EQ(set.GetCount(), 0);

  CScenarioFlagDatabase db;
  CScenarioFlagInfoSet* s = nullptr;
  EXPECT_EQ(db.AddSet(u"k", &s), hr::Ok);
  EXPECT_EQ(db.AddSet(u"k", nullptr), kHrAlreadyExists);
  EXPECT_EQ(db.AddSet(nullptr, nullptr), hr::InvalidArg);
  EXPECT_EQ(db.FindSet(nullptr), nullptr);
  // The refused duplicate has not replaced the first set; its pointer still matches.
  EXPECT_EQ(db.FindSet(u"k"), s);
  EXPECT_EQ(CheckTrue(true), hr::Ok);
  EXPECT_EQ(CheckTrue(false), hr::InvalidArg);
  EXPECT_EQ(db.LoadFile(u"/nonexistent/flags.dtax", nullptr), hr::PathNotFound);
}

}  // namespace
