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

}  // namespace
}  // namespace fmquill
