// The rules on names that the command line and the page share: which
// names are RIX songs, and what the files made from a song are called.
#include "convert/names.h"

#include <gtest/gtest.h>

namespace fmquill {
namespace {

TEST(Names, TheRixSuffixRules) {
  // The suffix is exactly ".RIX" or ".rix" after at least one more byte,
  // counted over the whole name as given; stripping takes ".RIX" once,
  // then ".rix" once.
  const struct {
    const char* name;
    bool rix;
    const char* stem;
  } cases[] = {
      {"a.RIX", true, "a"},         {"a.rix", true, "a"},
      {"a.Rix", false, "a.Rix"},    {"a.rIX", false, "a.rIX"},
      {".RIX", false, ".RIX"},      {".rix", false, ".rix"},
      {"RIX", false, "RIX"},        {"", false, ""},
      {"x.rix.RIX", true, "x"},     {"y.RIX.rix", true, "y.RIX"},
      {"a.RIX.RIX", true, "a.RIX"}, {"a.rix.rix", true, "a.rix"},
      {"dir/.RIX", true, "dir/"},   {"歌.RIX", true, "歌"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(has_rix_suffix(c.name), c.rix);
    EXPECT_EQ(strip_rix_suffix(c.name), c.stem);
    EXPECT_EQ(midi_path_for(c.name), std::string(c.stem) + ".mid");
  }
}

TEST(Names, TheBankSitsBesideTheMidiFile) {
  const struct {
    const char* midi;
    const char* bank;
  } cases[] = {{"x.mid", "x.sf2"},           {"out/song.mid", "out/song.sf2"},
               {"out/song", "out/song.sf2"}, {"a.b/song", "a.b/song.sf2"},
               {"x.sf2", "x.sf2.sf2"},       {".mid", ".mid.sf2"}};
  for (const auto& c : cases) EXPECT_EQ(bank_path_for(c.midi), c.bank) << c.midi;
}

TEST(Names, TheArchiveSuffixInAnyCase) {
  // ".mkf" in any case, as the player reads it, after at least one more
  // byte; a RIX name is never an archive's, nor the other way round.
  const struct {
    const char* name;
    bool mkf;
    const char* stem;
  } cases[] = {
      {"MUS.MKF", true, "MUS"},
      {"mus.mkf", true, "mus"},
      {"a.Mkf", true, "a"},
      {"a.mKf", true, "a"},
      {".MKF", false, ".MKF"},
      {"MKF", false, "MKF"},
      {"", false, ""},
      {"a.MKF.MKF", true, "a.MKF"},
      {"a.RIX", false, "a.RIX"},
      {"a.MKF.RIX", false, "a.MKF.RIX"},
      {"dir/.mkf", true, "dir/"},
      {"音樂.MKF", true, "音樂"},
      {"a.mk", false, "a.mk"},
      {"a_MKF", false, "a_MKF"},
      {"a.MKG", false, "a.MKG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(has_mkf_suffix(c.name), c.mkf);
    EXPECT_EQ(strip_mkf_suffix(c.name), c.stem);
    EXPECT_FALSE(has_mkf_suffix(c.name) && has_rix_suffix(c.name));
  }
}

TEST(Names, AnEntryIsNamedByItsNumber) {
  // Three digits at least, so that the files list in the index's order
  // up to 999; the line shows the number as it is.
  const struct {
    std::uint32_t number;
    const char* file;
    const char* label;
  } cases[] = {
      {0, "MUS-000.mid", "dir/MUS.MKF #0"},
      {7, "MUS-007.mid", "dir/MUS.MKF #7"},
      {42, "MUS-042.mid", "dir/MUS.MKF #42"},
      {999, "MUS-999.mid", "dir/MUS.MKF #999"},
      {1000, "MUS-1000.mid", "dir/MUS.MKF #1000"},
      {4294967295u, "MUS-4294967295.mid", "dir/MUS.MKF #4294967295"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(entry_midi_name("MUS", c.number), c.file);
    EXPECT_EQ(entry_label("dir/MUS.MKF", c.number), c.label);
  }
  EXPECT_EQ(bank_path_for("out/" + entry_midi_name("MUS", 7)), "out/MUS-007.sf2");
}

}  // namespace
}  // namespace fmquill
