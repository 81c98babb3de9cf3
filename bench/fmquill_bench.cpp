// Measures one run of one stage on one song, for bench/run.sh:
//
//   fmquill_bench compose FOLDER       writes the benchmark songs
//   fmquill_bench thousand FOLDER      writes FOLDER/thousand.MKF and the same
//                                      songs in FOLDER/thousand/, made if needed
//   fmquill_bench floor SONG           AdPlug alone: load, update() to the end
//   fmquill_bench convert SONG OUT     convert_one, as the program runs it
//   fmquill_bench full SONG OUT        the same with --full
//   fmquill_bench literal SONG OUT     the same work the plain way
//   fmquill_bench bank SONG            the chip rendering SONG to audio, then
//                                      building the bank of --sf2 for it
//   fmquill_bench shared SONG OUT      writes OUT, an archive of eight songs
//                                      sharing every patch: SONG eight times
//
// Each run prints one line: stage, ticks or notes, wall time, and the peak
// of live heap bytes (every operator new and malloc of the process,
// AdPlug's included, counted by the replacements below).
#include <adplug/emuopl.h>
#include <malloc.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/cli.h"
#include "capture/play.h"
#include "io/file.h"
#include "literal.h"  // also brings AdPlug's rix.h, which has no include guard
#include "midi/plan.h"
#include "midi/translate.h"
#include "rix_song.h"
#include "sf2/bank.h"

namespace {

std::size_t live_bytes = 0;
std::size_t peak_bytes = 0;

void* counted(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  live_bytes += malloc_usable_size(p);
  if (live_bytes > peak_bytes) peak_bytes = live_bytes;
  return p;
}

void uncounted(void* p) {
  if (p != nullptr) live_bytes -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return counted(std::malloc(n)); }
void* operator new[](std::size_t n) { return counted(std::malloc(n)); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace {

// About a million notes: nine a tick.
constexpr long kMillionNoteTicks = 111'112;

// A drum part as songs write one, for the kit of --sf2: rhythm mode, the
// five drums on percussive patches that ring for a while, the bass drum at
// two tunings, the hi-hat on every eighth, a tom fill at four pitches
// every fourth bar; a melody on top; bars of 72 ticks.
fmquill::testing::RixSong drum_song(int bars) {
  using fmquill::testing::Instrument;
  const Instrument struck = fmquill::testing::struck_voice(12, 6, 5, 4, 6);
  Instrument noisy = struck;
  noisy.mod(Instrument::kFeedback, 7).car(Instrument::kMult, 5);
  fmquill::testing::RixSong s(3);
  s.rhythm_mode().define(0, fmquill::testing::fm_voice()).define(1, struck).define(2, noisy);
  s.instrument(0, 0);
  for (int d = 0; d < 5; ++d) s.instrument(6 + d, 1 + d % 2);
  const int tune[8] = {67, 69, 71, 74, 72, 71, 69, 67};
  for (int bar = 0; bar < bars; ++bar) {
    for (int i = 0; i < 8; ++i) {
      s.on(0, tune[(bar + i) % 8]);
      if (bar % 4 == 3 && i >= 4) {
        s.drum(fmquill::kTom, 60 - 5 * (i - 4));
      } else if (i % 4 == 0) {
        s.drum(fmquill::kBassDrum, i == 0 ? 36 : 43);
      } else if (i % 4 == 2) {
        s.drum(fmquill::kSnare, 60);
      }
      if (i == 0 && bar % 2 == 0) s.drum(fmquill::kCymbal, 60);
      s.drum(fmquill::kHiHat, 72).wait(9);
    }
  }
  return s.off(0).wait(70).end();
}

// An archive of 1,000 short songs (200 to 299 ticks, nine notes a tick),
// thousand.MKF, and the same songs as the files of the folder thousand/,
// so that archive mode can be held to folder mode.
// Writes an archive of songs at path: its index, then the songs.
bool save_archive(const std::string& path, const std::vector<std::vector<std::uint8_t>>& songs) {
  const auto index_bytes = static_cast<std::uint32_t>(4 * (songs.size() + 1));
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint8_t> body;
  for (const std::vector<std::uint8_t>& song : songs) {
    offsets.push_back(index_bytes + static_cast<std::uint32_t>(body.size()));
    body.insert(body.end(), song.begin(), song.end());
  }
  offsets.push_back(index_bytes + static_cast<std::uint32_t>(body.size()));
  const std::vector<std::uint8_t> archive = fmquill::testing::mkf_bytes(offsets, body);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok =
      f != nullptr && std::fwrite(archive.data(), 1, archive.size(), f) == archive.size();
  return f != nullptr && std::fclose(f) == 0 && ok;
}

int compose_thousand(const std::string& dir) {
  mkdir((dir + "/thousand").c_str(), 0755);  // there already, or the first save fails
  constexpr std::uint32_t kSongs = 1000;
  std::vector<std::vector<std::uint8_t>> songs;
  bool ok = true;
  for (std::uint32_t i = 0; i < kSongs; ++i) {
    const fmquill::testing::RixSong song = fmquill::testing::dense_song(200 + i % 100);
    char name[32];
    std::snprintf(name, sizeof name, "/thousand/%03u.RIX", static_cast<unsigned>(i));
    ok = ok && song.save(dir + name);
    songs.push_back(song.bytes());
  }
  return save_archive(dir + "/thousand.MKF", songs) && ok ? 0 : 1;
}

// An archive of a game's songs that share their patches, as a
// soundtrack's do: the same song eight times, every patch shared.
int compose_shared(const std::string& song, const std::string& out) {
  std::vector<std::uint8_t> bytes;
  if (!fmquill::read_regular_file(song, bytes)) return 1;
  return save_archive(out, std::vector<std::vector<std::uint8_t>>(8, bytes)) ? 0 : 1;
}

// dense_song's notes with a sounding patch of its own on each channel:
// what --full costs with a song's own instruments, each rendered and
// measured once to choose its General MIDI program (dense_song's one
// patch is silent, and silent patches are not rendered).
fmquill::testing::RixSong voiced_dense_song(long ticks) {
  using fmquill::testing::Instrument;
  fmquill::testing::RixSong s(9);
  for (int c = 0; c < 9; ++c) {
    const Instrument sustained = fmquill::testing::fm_voice(8 + 4 * c, 1 + c % 3);
    const Instrument struck = fmquill::testing::struck_voice(8 + 4 * c, 6, 5, 4, 6);
    s.define(c, c % 2 == 0 ? sustained : struck).instrument(c, c);
  }
  for (long t = 0; t < ticks; ++t) {
    for (int c = 0; c < 9; ++c) s.on(c, 30 + 5 * c + static_cast<int>((t + c) % 7));
    s.wait(1);
  }
  return s.end();
}

int compose(const std::string& dir) {
  const bool ok = drum_song(32).save(dir + "/drums.RIX") &&
                  fmquill::testing::dense_song(20'000).save(dir + "/dense-20k.RIX") &&
                  fmquill::testing::dense_song(40'000).save(dir + "/dense-40k.RIX") &&
                  fmquill::testing::dense_song(kMillionNoteTicks).save(dir + "/dense-1m.RIX") &&
                  voiced_dense_song(20'000).save(dir + "/voiced-20k.RIX") &&
                  fmquill::testing::idle_song().save(dir + "/idle.RIX");
  return ok ? 0 : 1;
}

// AdPlug alone: load, update() to the end, and with kSamplesPerTick
// render that much audio after every tick. Returns the ticks, or -1.
template <int kSamplesPerTick = 0>
long floor_ticks(const std::string& song) {
  CEmuopl opl(44100, true, false);
  const std::unique_ptr<CPlayer> player(CrixPlayer::factory(&opl));
  if (!player || !player->load(song, CProvider_Filesystem())) return -1;
  std::vector<short> audio(kSamplesPerTick);
  long ticks = 0;
  while (ticks < static_cast<long>(fmquill::kMaxTicks) && player->update()) {
    if constexpr (kSamplesPerTick > 0) opl.update(audio.data(), kSamplesPerTick);
    ++ticks;
  }
  return ticks;
}

long literal_notes(const std::string& song, const std::string& out) {
  fmquill::Capture capture;
  if (fmquill::literal::capture(song, capture) != fmquill::kConverted) return -1;
  const std::vector<std::uint8_t> bytes = fmquill::literal::midi_bytes(capture.notes);
  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (f == nullptr) return -1;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return static_cast<long>(capture.notes.size());
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The two costs the bank is held to, in one run: what the chip takes to
// play the song to 44.1 kHz audio (630 samples a tick), and building the
// bank from the song's patches (the capture's cost is --full's, the
// programs' the plan's). Each in a function of its own, kept out of line,
// whose inclusive instructions bench/run.sh reads from callgrind.
__attribute__((noinline)) long chip_renders_song(const std::string& song) {
  return floor_ticks<630>(song);
}
__attribute__((noinline)) std::size_t bank_is_built(const fmquill::FullSong& full,
                                                    const fmquill::Plan& plan) {
  return fmquill::build_bank(full, plan).size();
}

int bank(const std::string& song) {
  auto start = std::chrono::steady_clock::now();
  if (chip_renders_song(song) < 0) return 1;
  const double render_ms = ms_since(start);

  fmquill::FullSong full;
  std::vector<std::uint8_t> bytes;
  if (!fmquill::read_regular_file(song, bytes) ||
      fmquill::full_song(fmquill::song_bytes(bytes), full) != fmquill::kConverted) {
    return 1;
  }
  const fmquill::Plan plan = fmquill::make_plan(full, true);
  start = std::chrono::steady_clock::now();
  const std::size_t bank_bytes = bank_is_built(full, plan);
  const double bank_ms = ms_since(start);
  std::printf("bank count=%zu render_ms=%.3f bank_ms=%.3f peak_bytes=%zu\n", bank_bytes, render_ms,
              bank_ms, peak_bytes);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string stage = argc > 1 ? argv[1] : "";
  if (stage == "compose" && argc == 3) return compose(argv[2]);
  if (stage == "thousand" && argc == 3) return compose_thousand(argv[2]);
  if (stage == "bank" && argc == 3) return bank(argv[2]);
  if (stage == "shared" && argc == 4) return compose_shared(argv[2], argv[3]);

  const auto start = std::chrono::steady_clock::now();
  long count = -1;
  if (stage == "floor" && argc == 3) {
    count = floor_ticks(argv[2]);
  } else if (stage == "convert" && argc == 4) {
    std::int32_t notes = 0;
    if (fmquill::convert_one(argv[2], argv[3], false, notes) == fmquill::kConverted) count = notes;
  } else if (stage == "full" && argc == 4) {
    std::int32_t notes = 0;
    if (fmquill::convert_one(argv[2], argv[3], false, notes, fmquill::Mode::kFull) ==
        fmquill::kConverted) {
      count = notes;
    }
  } else if (stage == "literal" && argc == 4) {
    count = literal_notes(argv[2], argv[3]);
  } else {
    std::fprintf(
        stderr,
        "usage: %s compose|thousand FOLDER | floor|bank SONG | convert|full|literal|shared SONG "
        "OUT\n",
        argv[0]);
    return 2;
  }
  const double ms = ms_since(start);
  if (count < 0) return 1;
  std::printf("%s count=%ld ms=%.3f peak_bytes=%zu\n", stage.c_str(), count, ms, peak_bytes);
  return 0;
}
