// Every conversion frees what it made, on every path: the real binary
// under valgrind over one song of each outcome.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rix_song.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::RixSong;
using testing::RunResult;
using testing::TempDir;

#ifndef FMQUILL_SANITIZED
// The program under memcheck: any leak, or any read or write outside what
// it allocated, makes it exit 99.
testing::RunOptions under_memcheck() {
  testing::RunOptions o;
  o.wrapper = {"valgrind",
               "-q",
               "--leak-check=full",
               "--show-leak-kinds=all",
               "--errors-for-leak-kinds=all",
               "--error-exitcode=99"};
  return o;
}
#endif

TEST(Leaks, ConversionsFreeEverything) {
#ifdef FMQUILL_SANITIZED
  GTEST_SKIP() << "LeakSanitizer checks every run of this build instead";
#else
  if (access("/usr/bin/valgrind", X_OK) != 0) GTEST_SKIP() << "valgrind not installed";
  // One of each outcome in one folder: converted, empty, load failure,
  // and an output that cannot be written.
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
  ASSERT_TRUE(testing::single_note_song().save(dir / "in/a.RIX"));
  ASSERT_TRUE(RixSong().wait(3).end().save(dir / "in/b.RIX"));
  testing::write_file(dir / "in/c.RIX", "bad");
  ASSERT_TRUE(RixSong().on(0, 50).wait(3).end().save(dir / "in/d.RIX"));
  ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "out/d.mid").c_str(), 0755), 0);

  const testing::RunOptions o = under_memcheck();
  const RunResult r = testing::run_fmquill({"in", "out"}, dir.path(), o);
  EXPECT_EQ(r.status, 1) << r.err;  // d.RIX fails; 99 would be valgrind's finding
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("成功 1，空樂曲 1，失敗 2"), std::string::npos) << r.out;
#endif
}

TEST(Leaks, AnArchiveFreesEverythingAndReadsOnlyItsBytes) {
#ifdef FMQUILL_SANITIZED
  GTEST_SKIP() << "LeakSanitizer and AddressSanitizer check every run of this build instead";
#else
  if (access("/usr/bin/valgrind", X_OK) != 0) GTEST_SKIP() << "valgrind not installed";
  // Each outcome of an entry, broken ones too, and a last entry whose
  // song runs to the file's very end: memcheck sees any read past it.
  TempDir dir;
  const std::vector<std::uint8_t> one = testing::single_note_song().bytes();
  const std::vector<std::uint8_t> quiet = RixSong().wait(3).end().bytes();
  std::vector<std::uint8_t> body = one;
  body.insert(body.end(), quiet.begin(), quiet.end());
  body.insert(body.end(), {'b', 'a', 'd'});
  body.insert(body.end(), one.begin(), one.end());
  const auto n1 = static_cast<std::uint32_t>(one.size());
  const auto n2 = static_cast<std::uint32_t>(quiet.size());
  const std::uint32_t h = 4 * 7;
  const std::vector<std::uint8_t> archive = testing::mkf_bytes(
      {h, h + n1, h + n1 + n2, 999999, 4, h + n1 + n2 + 3, h + n1 + n2 + 3}, body);
  testing::write_file(dir / "MUS.MKF", std::string(archive.begin(), archive.end()));

  const testing::RunOptions o = under_memcheck();
  const RunResult r = testing::run_fmquill({"-s", "MUS.MKF"}, dir.path(), o);
  EXPECT_EQ(r.status, 1) << r.err;  // the broken entries; 99 would be valgrind's finding
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("成功 2，空樂曲 1，失敗 3"), std::string::npos) << r.out;
#endif
}

}  // namespace
}  // namespace fmquill
