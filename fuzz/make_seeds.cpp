// Writes the fuzzing seed corpus into the folder given: composed songs
// that reach every kind of event the player knows, and archives of songs;
// and, into the second folder where one is given, MIDI files for the MIDI
// reader: the files the converter makes of those songs in all three modes,
// and files written byte by byte with what it never writes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "demo_song.h"
#include "rix_song.h"
#include "smf_bytes.h"

using fmquill::testing::RixSong;

namespace {

bool write_bytes(const std::string& path, const std::vector<std::uint8_t>& b) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(b.data(), 1, b.size(), f) == b.size();
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  return ok;
}

// The MIDI seeds: each song's files in the three modes, then files of
// several tracks with tempo changes, running status across meta events
// and SysEx, unknown chunks, bank selects, bend ranges and resets.
// Returns how many could not be written.
int save_midi_seeds(const std::string& dir,
                    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& songs) {
  int failed = 0;
  const auto save_bytes = [&](const std::string& name, const std::vector<std::uint8_t>& b) {
    if (!write_bytes(dir + "/" + name, b)) ++failed;
  };
  using fmquill::Mode;
  for (const auto& [name, bytes] : songs) {
    for (const Mode mode : {Mode::kPlain, Mode::kFull, Mode::kBank}) {
      const fmquill::Converted c = fmquill::convert_song(fmquill::song_bytes(bytes), mode);
      if (c.midi.empty()) continue;
      const char* suffix = mode == Mode::kPlain ? "-plain" : mode == Mode::kFull ? "-full" : "-sf2";
      save_bytes(name + suffix, c.midi);
    }
  }
  using fmquill::testing::smf_file;
  save_bytes("three-tracks",
             smf_file(1, 96,
                      {"00 FF 03 05 54 65 6D 70 6F 00 FF 51 03 07 A1 20 00 FF 58 04 03 02 18 08"
                       "00 FF 59 02 FD 01 83 00 FF 51 03 03 D0 90 60 FF 2F 00",
                       "00 B0 00 01 00 20 02 00 C0 05 00 90 3C 64 30 FF 01 01 41 00 F0 02 7E 7F"
                       "30 3C 00 00 40 50 30 E0 00 50 00 B0 65 00 00 64 00 00 06 0C 00 26 32"
                       "00 79 00 10 90 30 7F",
                       "00 99 24 70 10 89 24 40 00 99 2A 50 00 C9 10 00 D9 40 00 A9 2A 10"
                       "00 F7 03 01 02 03 00 FF 2F 00"}));
  std::vector<std::uint8_t> chunks = fmquill::testing::smf_header(0, 1, 480);
  for (const auto& c :
       {fmquill::testing::chunk("XFIH", {1, 2, 3}),
        fmquill::testing::chunk("MTrk", fmquill::testing::hex_bytes("00 90 40 40 83 60 40 00"))}) {
    chunks.insert(chunks.end(), c.begin(), c.end());
  }
  save_bytes("unknown-chunk", chunks);
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER [MIDI_FOLDER]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  int failed = 0;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> songs;
  auto save = [&](const char* name, const RixSong& s) {
    if (!s.save(dir + "/" + name)) ++failed;
    songs.emplace_back(name, s.bytes());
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
    if (!write_bytes(dir + "/" + name, b)) ++failed;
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
  if (argc == 3) failed += save_midi_seeds(argv[2], songs);
  return failed == 0 ? 0 : 1;
}
