#pragma once
// A game state of its own registered as the current one, so that the text
// history reached through GetTextHistory is a record the test fills, and a
// builder that adds texts to it as the adventure part does: a blank line
// between texts, an optional speaker name, ruby and voices.
//
//   HistoryState state;                      // registered while it lives
//   HistoryBuilder(state.History())
//       .Text({"こんにちは。"}, "アリス", {100001})
//       .Text({"一行目", "二行目", "三行目"});
#include <string>
#include <vector>

#include "Common/BackLogControl/TextHistory.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/SaveControl/LocalSceneParam.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "platform/base/Text.h"

namespace backlogtest {

class HistoryState : public ILocalSaveData, ILocalSavePrivateDataSet, ILocalSavePrivateData {
 public:
  HistoryState() {
    history_.SetMaxRecords(kGameTextHistoryRecords);
    history_.SetDisplayParam(kGameTextHistoryLineBytes);
    RegisterLocalSaveData(this);
  }
  ~HistoryState() override { UnregisterLocalSaveData(); }
  CTextRecord* History() { return &history_; }

  // ILocalSaveData
  HRESULT Initialize() override { return hr::Ok; }
  void Release() override {}
  ILocalSavePrivateDataSet* GetSet() override { return this; }
  HRESULT SetSaveInfo(const LocalSaveHeader*) override { return hr::Ok; }
  HRESULT Reset() override { return hr::Ok; }
  HRESULT CopyFrom(ILocalSaveData*) override { return hr::NotImpl; }
  HRESULT Read(IRFile*) override { return hr::NotImpl; }
  HRESULT Write(IRWFile*) override { return hr::NotImpl; }
  HRESULT ResetToStart() override { return hr::Ok; }
  HRESULT PrepareStateLoad(IRFile*) override { return hr::NotImpl; }
  HRESULT CommitStateLoad() override { return hr::NotImpl; }
  void AbandonStateLoad() override {}
  // ILocalSavePrivateDataSet
  HRESULT CopyFrom(ILocalSavePrivateDataSet*) override { return hr::NotImpl; }
  HRESULT SetThumbnail(CSurface*) override { return hr::NotImpl; }
  CSurface* Thumbnail() const override { return nullptr; }
  ILocalSavePrivateData* State() const override {
    return const_cast<ILocalSavePrivateData*>(static_cast<const ILocalSavePrivateData*>(this));
  }
  // ILocalSavePrivateData
  bool IsMovieFlagSet() const override { return false; }
  void SetMovie(u32, u32) override {}
  u32 GetMovieNumber() const override { return 0; }
  u32 GetMovieMode() const override { return 0; }
  void* GetMember(LocalSaveMember which) const override {
    switch (which) {
      case LocalSaveMember::SceneParamList:
        return const_cast<CLocalSceneParamList*>(&scenes_);
      case LocalSaveMember::TextInfoPack:
        return const_cast<CAdvTextInfoPack*>(&pack_);
      case LocalSaveMember::ScenarioVariables:
        return const_cast<CScenarioVariable*>(&variables_);
      case LocalSaveMember::TextHistory:
        return const_cast<CTextRecord*>(&history_);
      default:
        return nullptr;
    }
  }

 private:
  CLocalSceneParamList scenes_;
  CAdvTextInfoPack pack_;
  CScenarioVariable variables_;
  CTextRecord history_;
};

class HistoryBuilder {
 public:
  explicit HistoryBuilder(CTextRecord* record) : record_(record) {}

  // One text: its source lines (UTF-8), an optional speaker name line, its
  // voices, and ruby over the first characters of its first text line.
  HistoryBuilder& Text(const std::vector<std::string>& lines, const char* name = nullptr,
                       const std::vector<u32>& voices = {}, const char* ruby = nullptr, u16 rubyBase = 2) {
    std::vector<u8> stream;
    const auto add = [&](const std::string& utf8) {
      const std::string sjis = plat::Utf16ToCp932(plat::Utf8ToUtf16(utf8));
      const u32 n = static_cast<u32>(sjis.size());
      for (u32 k = 0; k < 4; ++k) stream.push_back(static_cast<u8>(n >> (8 * k)));
      stream.insert(stream.end(), sjis.begin(), sjis.end());
    };
    if (name) add(name);
    for (const std::string& l : lines) add(l);
    CTextRubyInfoBuffer rubies;
    if (ruby) {
      const std::string sjis = plat::Utf16ToCp932(plat::Utf8ToUtf16(ruby));
      std::vector<u8> block(4);
      const u32 n = static_cast<u32>(sjis.size());
      for (u32 k = 0; k < 4; ++k) block[k] = static_cast<u8>(n >> (8 * k));
      block.insert(block.end(), sjis.begin(), sjis.end());
      rubies.Add(0, name ? 1 : 0, 0, rubyBase, 1, block.data());
    }
    const u32 count = static_cast<u32>(lines.size() + (name ? 1 : 0));
    if (record_->GetLineCount() > 0) record_->AddLines(0);
    record_->AddText(stream.data(), count, static_cast<u32>(voices.size()), voices.data(), 0, 0, 0, name ? 1 : 0,
                     ruby ? &rubies : nullptr, 0, 0);
    record_->Commit();
    return *this;
  }
  // Texts of one line each until the history holds at least `lines` lines.
  HistoryBuilder& FillTo(u32 lines) {
    for (u32 i = 0; record_->GetLineCount() < lines; ++i) Text({"テキスト" + std::to_string(i)});
    return *this;
  }

 private:
  CTextRecord* record_;
};

}  // namespace backlogtest
