// The game's save readers take the seeds of their fuzz targets, read as the
// targets read them, so that a fuzz run starts from states that reach every
// member and not from bytes refused at the first tag.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "Common/SaveControl/SaveDataChunk.h"
#include "Game/AdvPart/AdvEffectRecords.h"
#include "Game/AdvPart/AdvSaveData.h"
#include "Game/fieldmap/FieldMapSaveData.h"
#include "SaveTestEnv.h"
#include "lwfixture/lib/FuzzSeeds.h"

namespace {

using savetest::SaveEnv;

// Feeds stored fuzz seeds to the save readers and expects each seed to be accepted. The fixture
// gathers the seeds in a map keyed by fuzz target name. The test's table pairs a target with its
// expected seed count and a function that reads one seed, and the closing loop joins the two by
// name.
class SaveFuzzSeeds : public SaveEnv {
 protected:
  void SetUp() override {
    SaveEnv::SetUp();
    InstallAdvEffectRecordCodecs();
    // Assigning by name means a target listed twice would keep only its last list.
    for (lwfix::FuzzTargetSeeds& t : lwfix::AllFuzzSeeds()) seeds_[t.target] = std::move(t.seeds);
  }
  std::map<std::string, std::vector<lwfix::FuzzSeed>> seeds_;
};

// A container that read must write again, as the targets demand.
template <class T>
bool ReadsAndWrites(T& object, const std::vector<u8>& bytes) {
  CRWFile in, out;
  // Read must return exactly hr::Ok, so another success code fails here, while Write only has to
  // succeed. The written bytes are not compared.
  return Succeeded(OpenMemoryFile(&in, bytes)) && object.Read(&in) == hr::Ok && Succeeded(OpenMemoryFile(&out)) &&
         Succeeded(object.Write(&out));
}

TEST_F(SaveFuzzSeeds, GameSaveReadersTakeTheirSeeds) {
  using Reads = std::function<bool(const lwfix::FuzzSeed&)>;
  // The seeds that choose their reader by the first byte, without it.
  auto rest = [](const lwfix::FuzzSeed& s) { return std::vector<u8>(s.bytes.begin() + 1, s.bytes.end()); };
  const struct Row {
    const char* target;
    size_t seeds;
    Reads reads;
  } rows[] = {
      {"fuzz_game_state", 2,
       [](const lwfix::FuzzSeed& s) {
         CLocalSavePrivateData state;
         return Succeeded(state.Initialize()) && ReadsAndWrites(state, s.bytes);
       }},
      {"fuzz_global_save", 1,
       [](const lwfix::FuzzSeed& s) {
         CScenarioVariableNameList names;
         names.Add(u"flgCleared", 0);
         GlobalSaveRecord record;
         CBitSwitchDynamic flags1, flags2;
         CScenarioVariable vars;
         CGlobalSaveData game;
         CRWFile in;
         return Succeeded(vars.Create(8, &names)) && Succeeded(OpenMemoryFile(&in, s.bytes)) &&
                ReadGlobalSaveFile(&in, &record, &flags1, &flags2, &vars, &game) == hr::Ok &&
                flags1.IsSet(u"main", 100) && *vars.Find(u"flgCleared") == 1;
       }},
      {"fuzz_save_chunk", 4,
       [rest](const lwfix::FuzzSeed& s) {
         // The remainder picks the reader: a first byte of 6 gives 2, the data set. On an empty
         // seed at() throws before rest() could form begin() + 1.
         switch (s.bytes.at(0) % 4) {
           case 0: {
             CGameCommonStatusSaveData status;
             return ReadsAndWrites(status, rest(s));
           }
           case 1: {
             CLocalSaveData saved;
             return Succeeded(saved.Initialize()) && ReadsAndWrites(saved, rest(s));
           }
           case 2: {
             CLocalSavePrivateDataSet set;
             return Succeeded(set.Initialize()) && ReadsAndWrites(set, rest(s));
           }
           default: {
             CLocalSaveHistory history;
             return ReadsAndWrites(history, rest(s)) && history.GetCount() == 2;
           }
         }
       }},
      {"fuzz_adv_save", 2,
       [](const lwfix::FuzzSeed& s) {
         CAdvSaveData record;
         return ReadsAndWrites(record, s.bytes);
       }},
      {"fuzz_field_map_save", 2,
       [](const lwfix::FuzzSeed& s) {
         CFieldMapSaveData state;
         CRWFile in, out;
         std::vector<u8> back;
         // Stricter than ReadsAndWrites: the state must write back the very bytes it was read
         // from, so the output file is needed here.
         return Succeeded(OpenMemoryFile(&in, s.bytes)) && state.Read(&in) == hr::Ok &&
                Succeeded(OpenMemoryFile(&out)) && Succeeded(state.Write(&out)) &&
                Succeeded(ReadWholeFileObject(&out, &back)) && back == s.bytes;
       }},
  };
  for (const Row& row : rows) {
    // A target missing from the map yields an empty list, so the count check reports it and the
    // inner loop runs no reads.
    const std::vector<lwfix::FuzzSeed>& list = seeds_[row.target];
    EXPECT_EQ(list.size(), row.seeds) << row.target;
    for (const lwfix::FuzzSeed& s : list) EXPECT_TRUE(row.reads(s)) << row.target << "/" << s.name;
  }
}

}  // namespace
