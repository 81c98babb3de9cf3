// Writes the fuzzing seed corpus into the folder given: composed songs
// that reach every kind of event the player knows, and archives of songs.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "demo_song.h"
#include "rix_song.h"

using fmquill::testing::RixSong;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  int failed = 0;
  auto save = [&](const char* name, const RixSong& s) {
    if (!s.save(dir + "/" + name)) ++failed;
  };

  save("single-note", fmquill::testing::single_note_song());
  save("demo", fmquill::testing::demo_song());
  save("header-only", RixSong(0));
  save("end-at-once", RixSong().end());
  {
    RixSong s;
    for (int c = 0; c < 9; ++c) s.instrument(c, 0).on(c, 24 + 9 * c);
    for (int c = 8; c >= 0; --c) s.wait(1).off(c);
    save("nine-channels", s.end());
  }
  {
    RixSong s;
    s.instrument(0, 0).on(0, 60);
    for (int p = 0; p < 256; p += 5) s.bend(0, p).wait(1);
    save("glide", s.off(0).wait(1).end());
  }
  {
    RixSong s(3);
    for (int c = 0; c < 11; ++c) s.instrument(c, c % 3).event(0x40 + c, 0xB0 + c).on(c, 40 + c);
    save("volumes-and-eleven-channels", s.wait(3).end());
  }
  save("rhythm-mode",
       RixSong().rhythm_mode().instrument(6, 0).on(6, 50).on(7, 50).on(8, 50).wait(5).end());
  {
    // Every pitch the player can play, one tick each, on alternate channels.
    RixSong s;
    for (int p = 0; p < 128; ++p) s.on(p % 2, p - 12).wait(1);
    save("all-pitches", s.end());
  }
  {
    // Long delays: deltas of several bytes in the MIDI file.
    RixSong s;
    s.on(0, 60).wait(200).on(1, 40).wait(20000).off(0).wait(130000).off(1);
    save("long-delays", s.end());
  }
  save("no-end-marker", RixSong().on(0, 60).wait(3));
  save("past-the-tick-cap", fmquill::testing::idle_song());

  // Archives of songs, as the games pack them and as they may be broken.
  auto save_bytes = [&](const char* name, const std::vector<std::uint8_t>& b) {
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (f == nullptr || std::fwrite(b.data(), 1, b.size(), f) != b.size()) ++failed;
    if (f != nullptr && std::fclose(f) != 0) ++failed;
  };
  using fmquill::testing::mkf_archive;
  using fmquill::testing::mkf_bytes;
  const std::vector<std::uint8_t> one = fmquill::testing::single_note_song().bytes();
  const std::vector<std::uint8_t> drums =
      RixSong().rhythm_mode().instrument(6, 0).on(6, 50).on(7, 50).on(8, 50).wait(5).end().bytes();
  save_bytes("archive",
             mkf_archive({one, {}, drums, {}, {}, fmquill::testing::restrikes_song().bytes()}));
  save_bytes("archive-first-entry-broken", mkf_archive({{'n', 'o'}, one}));
  {
    const auto n = static_cast<std::uint32_t>(one.size());
    std::vector<std::uint8_t> body = one;
    body.insert(body.end(), one.begin(), one.end());
    save_bytes("archive-broken-offsets",
               mkf_bytes({24, 24 + n, 99999, 20, 24 + 2 * n, 24 + n}, body));
  }
  save_bytes("archive-index-too-long", mkf_bytes({4000, 8}, one));
  return failed == 0 ? 0 : 1;
}
