/*
 * Checks the field map's saved state both through its calls and as raw bytes. Helpers build
 * events, write a state to a memory file and read one back, so the tests can compare serialised
 * images in place of objects. The fresh-state test fixes the layout, the next covers the rules for
 * events and places, and the last damages a populated image in many ways, expecting each failed
 * read to leave the target state as it was.
 */
#include "Game/fieldmap/FieldMapSaveData.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/SaveControl/SaveDataChunk.h"
#include "Common/TraceCapture.h"
#include "Lib/app/CRC.h"
#include "Lib/app/MemoryRWFile.h"

namespace {

// No terminator is copied, so the texts rely on a new event's arrays starting zeroed and must be
// shorter than those arrays. The face follows the id: id 3 gives face 103.
FieldMapEvent Event(i32 id, const std::u16string& place, const std::u16string& label = u"go") {
  FieldMapEvent e;
  e.id = id;
  e.face = id + 100;
  std::copy(place.begin(), place.end(), e.place);
  std::copy(label.begin(), label.end(), e.label);
  const std::u16string heading = u"港へ", file = u"harbour";
  std::copy(heading.begin(), heading.end(), e.heading);
  std::copy(file.begin(), file.end(), e.file);
  return e;
}

// Allows a temporary event to be passed by pointer; the pointer is valid only until the end of the
// full expression, so never store it.
const FieldMapEvent* P(const FieldMapEvent& e) { return &e; }

std::vector<u8> Bytes(const CFieldMapSaveData& d) {
  CRWFile f;
  EXPECT_EQ(OpenMemoryFile(&f), hr::Ok);
  EXPECT_EQ(d.Write(&f), hr::Ok);
  std::vector<u8> b;
  ReadWholeFileObject(&f, &b);
  return b;
}

HRESULT ReadInto(CFieldMapSaveData* d, const std::vector<u8>& b) {
  CRWFile f;
  EXPECT_EQ(OpenMemoryFile(&f, b), hr::Ok);
  return d->Read(&f);
}

i32 I32At(const std::vector<u8>& b, size_t at) {
  // The top byte is made unsigned before its shift, since 0xFF moved into an int's sign bit would
  // overflow; four 0xFF bytes give -1.
  return static_cast<i32>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<u32>(b[at + 3]) << 24);
}

TEST(FieldMapSaveData, FreshStateBlock) {
  CFieldMapSaveData d;
  const std::vector<u8> b = Bytes(d);
  ASSERT_EQ(b.size(), 14u + 187);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "FMPC");
  EXPECT_EQ(std::string(b.begin() + 14, b.begin() + 18), "FMPs");
  const i32 expected[10] = {-1, -1, -1, -1, 1, 1, 0, 0, 0, -1};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(I32At(b, 14 + 68 + 4 * i), expected[i]) << i;
  for (int i = 0; i < 12; ++i) EXPECT_EQ(b[14 + 173 + i], 0) << "counts";
  u16 crc = 0;
  // The block's own checksum is included in the 187 bytes, which brings an intact block's CRC to
  // zero.
  Crc16(b.data() + 14, 187, &crc);
  EXPECT_EQ(crc, 0);
}

TEST(FieldMapSaveData, EventsAndPlaces) {
  CFieldMapSaveData d;
  lwtest::TraceCapture trace;
  FieldMapEvent noPlace;
  EXPECT_EQ(d.AddEvent(&noPlace), hr::InvalidArg);
  ASSERT_EQ(d.AddEvent(P(Event(1, u"Inn"))), hr::Ok);
  ASSERT_EQ(d.AddEvent(P(Event(2, u"inn"))), hr::Ok);
  ASSERT_EQ(d.AddEvent(P(Event(1, u"Pier"))), hr::Ok);
  // Added events match places by exact case, so "inn" is not counted here.
  EXPECT_EQ(d.CountEventsAtPlace(u"Inn"), 1u);
  EXPECT_EQ(d.CountEventsById(1), 2u);
  ASSERT_EQ(d.SetEvent(P(Event(-1, u"Inn", u"first"))), hr::Ok);
  ASSERT_EQ(d.SetEvent(P(Event(-1, u"inn", u"second"))), hr::Ok);
  // Set events ignore case: "inn" replaces "Inn", leaving one entry with the later label.
  ASSERT_EQ(d.GetSetEventCount(), 1u);
  EXPECT_EQ(std::u16string(d.GetSetEvent(0)->label), u"second");
  d.RemoveEventsById(1);
  ASSERT_EQ(d.GetEventCount(), 1u);
  EXPECT_EQ(std::u16string(d.GetEvent(0)->place), u"inn");
  // A place without an entry is visible and auto-saving; setting one flag keeps the other set.
  EXPECT_TRUE(d.IsPlaceVisible(u"Lighthouse"));
  ASSERT_EQ(d.SetPlaceAutoSave(u"Lighthouse", false), hr::Ok);
  EXPECT_TRUE(d.IsPlaceVisible(u"Lighthouse"));
  EXPECT_FALSE(d.IsPlaceAutoSave(u"Lighthouse"));
  const std::u16string longName(32, u'x');
  EXPECT_EQ(d.SetPlaceVisible(longName.c_str(), false), static_cast<HRESULT>(0x8007007Au));
  EXPECT_EQ(d.SetPlaceVisible(u"", false), hr::InvalidArg);
  EXPECT_EQ(d.SetMapName(longName.c_str()), static_cast<HRESULT>(0x8007007Au));
  EXPECT_EQ(d.SetMapName(u"harbour_town"), hr::Ok);
}

TEST(FieldMapSaveData, PopulatedStateRoundTripsAndBrokenChunksChangeNothing) {
  CFieldMapSaveData d;
  d.SetMapName(u"harbour");
  d.AddEvent(P(Event(3, u"Inn")));
  d.AddEvent(P(Event(4, u"Pier")));
  d.SetEvent(P(Event(-1, u"Gate")));
  d.SetPlaceVisible(u"Pier", false);
  d.SetPlaceAutoSave(u"Inn", false);
  d.camera = 2, d.dateMode = 3, d.mapValue = 9;
  const std::u16string caption = u"港町";
  std::copy(caption.begin(), caption.end(), d.caption);
  const std::vector<u8> b = Bytes(d);
  // Three event records are two added plus one set; the two place records are Pier and Inn, as
  // only changed flags create them.
  EXPECT_EQ(b.size(), 14u + 187 + 3 * 626 + 2 * 72);
  CFieldMapSaveData back;
  ASSERT_EQ(ReadInto(&back, b), hr::Ok);
  EXPECT_EQ(Bytes(back), b);
  EXPECT_FALSE(back.IsPlaceVisible(u"Pier"));

  CFieldMapSaveData live;
  live.SetMapName(u"untouched");
  const std::vector<u8> before = Bytes(live);
  lwtest::TraceCapture trace;
  std::vector<u8> v1 = b;
  v1[4] = 1;
  u16 crc = 0;
  Crc16(v1.data(), 12, &crc);
  // The header checksum is redone, high byte first, so the read fails on the version and not on a
  // broken header.
  v1[12] = static_cast<u8>(crc >> 8), v1[13] = static_cast<u8>(crc);
  EXPECT_EQ(ReadInto(&live, v1), hr::SaveVersion);
  std::vector<u8> place = b;
  place[place.size() - 5] ^= 1;  // the last place block, after every event
  EXPECT_EQ(ReadInto(&live, place), hr::SaveBroken);
  for (size_t i = 0; i < b.size(); ++i) {
    std::vector<u8> bad = b;
    bad[i] ^= 0x40;
    ASSERT_TRUE(Failed(ReadInto(&live, bad))) << i;
  }
  for (size_t n = 0; n < b.size(); n += 5) ASSERT_TRUE(Failed(ReadInto(&live, std::vector<u8>(b.begin(), b.begin() + n)))) << n;
  // The same object took every failed read above, so one comparison covers them all.
  EXPECT_EQ(Bytes(live), before);
}

}  // namespace
