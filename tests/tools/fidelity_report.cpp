// Prints how close --sf2 comes to the chip on each song named:
//
//   fidelity_report [-t] SONG.RIX...
//   fidelity_report [-b FMQUILL] -g GM.sf2 [-g GM.sf2]... SONG.RIX...
//   fidelity_report -c FOLDER
//   fidelity_report -m SEED COUNT FOLDER
//   fidelity_report -k SONG.RIX...
//   fidelity_report -r GM.sf2 SOURCE.mid...
//   fidelity_report -o GM.sf2
//   fidelity_report -e GM.sf2 [FIRST LAST]
//
// One line per song: the three measures, the frames compared, and the
// bank's size; with -t, a line with the measures of TiMidity++ as the
// machine has it configured, and one for each General MIDI set it can be
// run with here (none, FluidR3, TimGM6mb). With -g, the --full file alone
// instead, played by FluidSynth on each General MIDI bank named, one line
// per bank: as the file sounds where it is double-clicked, on whatever
// synthesizer the machine has; with -b, the file of another build of
// fmquill (an earlier commit's, to measure against). With -c, writes
// composed melodic songs into FOLDER, to measure: the real songs'
// instrument records, together and one by one, and random records. With
// -m, COUNT songs as a musician writes them, from SEED: the real songs'
// records at random, in random meters, tempi, pickups, note lengths and
// levels, to hold the programs to songs no choice was tuned on (one seed
// to tune on, another to judge by). With -k, the way back chip against
// chip: each song's --sf2 pair back to a RIX song, as written, as
// python3-mido merges it into one track, each played by the chip against
// the song itself, and transposed two semitones up, against the song's
// own notes moved so. With -r, each MIDI file back to a RIX song,
// played by the chip against FluidSynth's rendering of the file itself
// on the General MIDI bank named. With -o, measures the way back's moves
// of freedoom's voices again (rix/arrange.cpp's kOctaveMoves, kLevelMoves
// and kDrumLevelMoves) on that bank: for each program, fourteen notes
// C3-E6 (each drum key, sixteen hits) as the way back plays them and an
// octave or two either side, against the bank's; a line per program and
// key of what to add to the tables (nothing where they are right). With
// -e, fits the carrier's envelope of each program's voice to the bank's
// instrument and writes src/rix/gm_envelopes.cpp (its comment says how);
// with FIRST LAST, only those programs' lines.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fidelity.h"
#include "real_records.h"
#include "rix/gm_key_levels.h"
#include "rix/gm_voices.h"
#include "smf_bytes.h"
#include "support.h"

namespace {

using fmquill::testing::Instrument;
using fmquill::testing::RixSong;

// Random instrument records as tests/tools/compose_random makes them: any word
// values, the levels within reach.
Instrument random_record(std::mt19937& rng) {
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Instrument ins;
  for (int w = 0; w < 28; ++w) ins.set(w, pick(4) == 0 ? pick(2) : pick(16));
  ins.mod(Instrument::kLevel, pick(64)).car(Instrument::kLevel, pick(24));
  return ins;
}

// A record in a run of short notes, a few of them let ring: 24 notes
// of 5 and 10 ticks (71 and 143 ms), every fourth followed by 30 ticks
// of silence. Such a song lets its patch's release be heard from a key
// that goes up early, where the held note of playing() lets it ring out.
RixSong playing_short(const Instrument& record) {
  RixSong s(1);
  s.define(0, record).instrument(0, 0);
  for (int i = 0; i < 24; ++i)
    s.on(0, 55 + (i * 5) % 14).wait(i % 3 == 0 ? 10 : 5).off(0).wait(i % 4 == 3 ? 30 : 2);
  return s.wait(40).end();
}

// The composed songs to measure, into folder: the real songs' first
// instrument records together (ri051-instruments.RIX, 03b-instruments.RIX),
// each of their records alone (ri051-record-NN.RIX, 03b-record-NN.RIX)
// and alone in short notes (short-ri051-NN.RIX, short-03b-NN.RIX), and
// songs of three random records each (random-records-N.RIX), which no
// choice of programs was tuned on.
bool write_composed(const std::string& data, const std::string& folder) {
  using namespace fmquill::testing;
  if (!with_instruments_of(data + "/RI051.RIX", 10).save(folder + "/ri051-instruments.RIX") ||
      !with_instruments_of(data + "/03B.RIX", 3).save(folder + "/03b-instruments.RIX")) {
    return false;
  }
  for (const auto& [song, name] : {std::pair{"RI051.RIX", "ri051"}, std::pair{"03B.RIX", "03b"}}) {
    const std::vector<Instrument> records = records_of(data + "/" + song);
    for (std::size_t n = 0; n < records.size(); ++n) {
      char path[64];
      std::snprintf(path, sizeof path, "/%s-record-%02zu.RIX", name, n);
      if (!playing({records[n]}).save(folder + path)) return false;
      std::snprintf(path, sizeof path, "/short-%s-%02zu.RIX", name, n);
      if (!playing_short(records[n]).save(folder + path)) return false;
    }
  }
  std::mt19937 rng(25);
  for (int n = 0; n < 12; ++n) {
    char path[64];
    std::snprintf(path, sizeof path, "/random-records-%02d.RIX", n);
    if (!playing({random_record(rng), random_record(rng), random_record(rng)})
             .save(folder + path)) {
      return false;
    }
  }
  return true;
}

// A song of several voices as a musician writes one, from rng: a bass, a
// melody and up to three voices of chords, each on a channel of its own
// with one of records, in a meter of 2, 3, 4, 6, 9 or 12 beats (the last
// three counted in eighths, three to a beat), 4 to 24 ticks a beat, after
// a pickup of up to three beats of the melody alone. Each voice keeps a
// way of playing its notes throughout: held to the next, legato, short
// or mixed, at a level of its own, louder on the downbeats.
RixSong musicians_song(const std::vector<Instrument>& records, std::mt19937& rng) {
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  constexpr int kMeters[] = {2, 3, 4, 6, 9, 12};
  const int beats = kMeters[pick(6)];
  const bool compound = beats > 4;
  const int unit = compound ? 3 + pick(6) : 6 + pick(19);  // ticks a counted beat
  const int bar = beats * unit;
  const int pickup = pick(4) % beats * unit;
  const int bars = 6 + pick(5);
  const int voices = 2 + pick(4);
  enum Style { kHeld, kLegato, kShort, kMixed };
  fmquill::testing::Timeline notes;
  RixSong s(static_cast<int>(records.size()));
  for (std::size_t n = 0; n < records.size(); ++n) s.define(static_cast<int>(n), records[n]);
  constexpr int kScale[] = {0, 2, 4, 5, 7, 9, 11};
  const int key = pick(12);
  const auto degree = [&](int d, int base) {
    const int octave = d >= 0 ? d / 7 : (d - 6) / 7;
    return base + key + 12 * octave + kScale[d - 7 * octave];
  };
  const long end = pickup + static_cast<long>(bars) * bar;
  for (int v = 0; v < voices; ++v) {
    s.instrument(v, pick(static_cast<int>(records.size())));
    const auto style = static_cast<Style>(pick(4));
    const int level = 0x40 + pick(0x40);
    // The bass a note a bar or a beat, the melody a beat or half of one
    // (a third of a compound beat), the chords a beat or a bar.
    int step;
    int base;
    if (v == 0) {
      step = pick(2) == 0 ? bar : (compound ? 3 * unit : unit);
      base = 36;
    } else if (v == 1) {
      step = compound ? unit : (pick(2) == 0 ? unit : std::max(2, unit / 2));
      base = 72;
    } else {
      step = pick(2) == 0 ? bar : (compound ? 3 * unit : unit);
      base = 60;
    }
    int d = pick(5);
    for (long at = v == 1 ? 0 : pickup; at + step <= end; at += step) {
      int length = step;
      switch (style == kMixed ? static_cast<Style>(pick(3)) : style) {
        case kHeld:
          break;
        case kLegato:
          length = std::max(1, step - 1);
          break;
        default:
          length = std::min(step, 2 + pick(4));
      }
      d = v == 1 ? std::clamp(d + pick(5) - 2, -3, 9) : (v == 0 ? pick(5) : 2 * (v - 2) + pick(3));
      const bool downbeat = (at - pickup) % bar == 0;
      notes.volume(v, std::max(1, level - (downbeat ? 0 : pick(0x20))), at);
      notes.note(v, degree(d, base), at, length);
    }
  }
  return notes.song_after(s, 40);
}

// count of musicians_song from seed into folder (musicians-SEED-NN.RIX),
// each of the real songs' records at random.
bool write_musicians(const std::string& data, unsigned seed, int count, const std::string& folder) {
  using namespace fmquill::testing;
  std::vector<Instrument> pool = records_of(data + "/RI051.RIX");
  const std::vector<Instrument> more = records_of(data + "/03B.RIX");
  pool.insert(pool.end(), more.begin(), more.end());
  std::mt19937 rng(seed);
  for (int n = 0; n < count; ++n) {
    std::vector<Instrument> records;
    for (int r = 0; r < 5; ++r) records.push_back(pool[rng() % pool.size()]);
    char path[64];
    std::snprintf(path, sizeof path, "/musicians-%u-%02d.RIX", seed, n);
    if (!musicians_song(records, rng).save(folder + path)) return false;
  }
  return true;
}

void print_line(const std::string& name, const char* what, const fmquill::testing::Fidelity& f) {
  std::printf("%-40s semitone %.3f  chroma %.3f  loudness %.3f  frames %d  %s\n", name.c_str(),
              f.semitone, f.chroma, f.loudness, f.frames, what);
}

// The way back of one song chip against chip, as -k says; false where a
// step fails.
bool report_round_trip(const std::string& song) {
  using namespace fmquill::testing;
  TempDir dir;
  const auto ok = [&](const std::vector<std::string>& args) {
    const RunResult r = run_fmquill(args, dir.path());
    if (r.status != 0)
      std::fprintf(stderr, "%s: fmquill %d\n%s", song.c_str(), r.status, r.err.c_str());
    return r.status == 0;
  };
  if (!ok({"-s", song, "x.mid"})) return false;
  const std::vector<float> chip = chip_audio(song);
  const std::string merged = mido_resaved(dir / "x.mid", "merge");
  const std::string up = mido_resaved(dir / "x.mid", "transpose");
  if (merged.empty() || up.empty()) return false;
  write_file(dir / "x.mid.merge.sf2", read_file(dir / "x.sf2"));
  write_file(dir / "x.mid.transpose.sf2", read_file(dir / "x.sf2"));
  if (!ok({"x.mid", "back.RIX"}) || !ok({merged, "merged.RIX"}) || !ok({up, "up.RIX"})) {
    return false;
  }
  print_line(song, "back", compare(chip, chip_audio(dir / "back.RIX")));
  print_line("", "merged by mido", compare(chip, chip_audio(dir / "merged.RIX")));
  write_file(dir / "song-up.RIX", transposed_song(read_file(song), 2));
  print_line("", "transposed",
             compare(chip_audio(dir / "song-up.RIX"), chip_audio(dir / "up.RIX")));
  return true;
}

// A MIDI file of program's fourteen notes C3-E6, moved by shift
// semitones, each held 420 ticks of 480 a quarter and 60 apart; or, where
// program is negative, key's sixteen hits on the percussion channel, 60
// ticks each and 420 apart.
std::string measuring_file(int program, int key, int shift) {
  std::string body;
  char event[32];
  if (program >= 0) {
    std::snprintf(event, sizeof event, "00C0%02X", program);
    body += event;
    const char* delta = "00";
    for (const int k : {48, 52, 55, 60, 64, 67, 72, 76, 79, 84, 57, 62, 69, 74}) {
      std::snprintf(event, sizeof event, "%s90%02X64832480%02X00", delta, k + shift, k + shift);
      body += event;
      delta = "3C";
    }
  } else {
    const char* delta = "00";
    for (int i = 0; i < 16; ++i) {
      std::snprintf(event, sizeof event, "%s99%02X643C89%02X00", delta, key, key);
      body += event;
      delta = "8324";
    }
  }
  body += "8360FF2F00";
  const fmquill::testing::Bytes bytes = fmquill::testing::smf_file(0, 480, {body});
  return std::string(bytes.begin(), bytes.end());
}

struct Measured {
  double semitone = 0;
  double db = 0;  // the chip's level less the bank's
};

Measured measure(const std::string& bank, int program, int key, int shift) {
  using namespace fmquill::testing;
  TempDir dir;
  write_file(dir / "heard.mid", measuring_file(program, key, 0));
  write_file(dir / "played.mid", measuring_file(program, key, shift));
  Measured m;
  if (run_fmquill({"played.mid", "played.RIX"}, dir.path()).status != 0) return m;
  const std::vector<float> chip = chip_audio(dir / "played.RIX");
  const std::vector<float> synth = fluidsynth_audio(dir / "heard.mid", bank);
  m.semitone = compare(chip, synth).semitone;
  double a = 0, b = 0;
  for (std::size_t i = 0; i < std::min(chip.size(), synth.size()); ++i) {
    a += static_cast<double>(chip[i]) * chip[i];
    b += static_cast<double>(synth[i]) * synth[i];
  }
  m.db = a > 0 && b > 0 ? 10 * std::log10(a / b) : 0;
  return m;
}

// -o: the moves to add, as the tables' comments say.
void report_moves(const std::string& bank) {
  constexpr double kDbPerStep = 0.75;
  const double piano = measure(bank, 0, 0, 0).db;
  for (int program = 0; program < 128; ++program) {
    const Measured here = measure(bank, program, 0, 0);
    int best = 0;
    double best_semitone = here.semitone;
    for (const int octaves : {-2, -1, 1}) {
      const Measured m = measure(bank, program, 0, 12 * octaves);
      if (m.semitone > best_semitone) best = octaves, best_semitone = m.semitone;
    }
    if (best_semitone - here.semitone < 0.05) best = 0;
    std::printf("program %3d  octaves %+d (semitone %.3f -> %.3f)  level steps %+ld\n", program,
                best, here.semitone, best_semitone, std::lround((here.db - piano) / kDbPerStep));
  }
  for (int key = 35; key <= 81; ++key) {
    const Measured m = measure(bank, -1, key, 0);
    std::printf("drum key %2d  level steps %+ld\n", key, std::lround((m.db - piano) / kDbPerStep));
  }
}

// -e: the carrier's envelope of each program's voice fitted to the
// bank's instrument, as src/rix/gm_envelopes.cpp holds it.
constexpr int kHeldTicks = 960;         // a second
constexpr double kLoudnessGain = 0.02;  // on the two phrases' sum
constexpr int kRunNotes = 6;
constexpr int kRunTicks = 192;    // 0.2 s
constexpr int kRunGapTicks = 48;  // 0.05 s
constexpr int kGapTicks = 672;    // 0.7 s

// Three keys across a program's range: lower for the basses (the bass
// programs, contrabass, tuba, bassoon, bass and lead).
std::vector<int> envelope_keys(int program) {
  const bool bass = (program >= 32 && program <= 39) || program == 43 || program == 58 ||
                    program == 70 || program == 87;
  return bass ? std::vector<int>{36, 45, 55} : std::vector<int>{52, 64, 76};
}

// The program's notes to fit on: at each of its three keys a note held a
// second, then at the middle key a run of six notes of 0.2 s, 0.05 s
// apart, each followed by 0.7 s of silence for its release (480 ticks a
// quarter of 0.5 s), at velocity 100.
std::string envelope_file(int program) {
  const auto vlq = [](int v) {
    char b[8];
    if (v < 128) {
      std::snprintf(b, sizeof b, "%02X", v);
    } else {
      std::snprintf(b, sizeof b, "%02X%02X", 0x80 | v >> 7, v & 0x7F);
    }
    return std::string(b);
  };
  const std::vector<int> keys = envelope_keys(program);
  char event[32];
  std::snprintf(event, sizeof event, "00C0%02X", program);
  std::string body = event;
  std::string delta = "00";
  const auto note = [&](int key, int ticks, int after) {
    std::snprintf(event, sizeof event, "90%02X64", key);
    body += delta + event + vlq(ticks);
    std::snprintf(event, sizeof event, "80%02X00", key);
    body += event;
    delta = vlq(after);
  };
  for (const int key : keys) note(key, kHeldTicks, kGapTicks);
  for (int i = 0; i < kRunNotes; ++i)
    note(keys[1], kRunTicks, i + 1 < kRunNotes ? kRunGapTicks : kGapTicks);
  body += delta + "FF2F00";
  const fmquill::testing::Bytes bytes = fmquill::testing::smf_file(0, 480, {body});
  return std::string(bytes.begin(), bytes.end());
}

// The loudness of audio every 10 ms, in dB, no lower than kDepth below
// its loudest: what is heard of a voice among others.
constexpr double kDepth = 30;

std::vector<double> envelope_db(const std::vector<float>& audio) {
  constexpr std::size_t kFrame = 441;
  std::vector<double> db;
  for (std::size_t at = 0; at + kFrame <= audio.size(); at += kFrame) {
    double sum = 0;
    for (std::size_t i = at; i < at + kFrame; ++i) sum += static_cast<double>(audio[i]) * audio[i];
    db.push_back(10 * std::log10(sum / kFrame + 1e-3));
  }
  const double top = db.empty() ? 0 : *std::max_element(db.begin(), db.end());
  for (double& d : db) d = std::max(d, top - kDepth);
  return db;
}

// The mean square of the two envelopes' difference in dB, the one's
// level moved to the other's (the level is kLevelMoves' to set).
double envelope_misfit(const std::vector<double>& chip, const std::vector<double>& synth) {
  const std::size_t n = std::min(chip.size(), synth.size());
  if (n == 0) return HUGE_VAL;
  double mean = 0;
  for (std::size_t i = 0; i < n; ++i) mean += chip[i] - synth[i];
  mean /= static_cast<double>(n);
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i)
    sum += (chip[i] - synth[i] - mean) * (chip[i] - synth[i] - mean);
  return sum / static_cast<double>(n);
}

// The carrier's words of the written song's first instrument record:
// attack, sustain level, EG type, decay and release (words 16-20).
constexpr int kCarrierWords[] = {16, 19, 17, 20, 18};  // attack, decay, sustain, release, EG type

struct Fitted {
  int words[5] = {};  // as kCarrierWords
  double from = 0, to = 0;
  double semitone_from = 0, semitone_to = 0;
  double loudness_from = 0, loudness_to = 0;  // on the phrases
  bool ok = false;
};

// A phrase as a part plays one, to judge a fit by: sixteen notes across
// the program's keys, of 0.2 s and 0.45 s in turn at velocities 100 and
// 70, 0.05 s apart, then 0.7 s of silence.
std::string phrase_file(int program) {
  const std::vector<int> keys = envelope_keys(program);
  std::string body;
  char event[48];
  std::snprintf(event, sizeof event, "00C0%02X", program);
  body += event;
  const char* delta = "00";
  for (int i = 0; i < 16; ++i) {
    const int key = keys[0] + (keys[2] - keys[0]) * ((i * 5) % 16) / 15;
    std::snprintf(event, sizeof event, "%s90%02X%02X%s80%02X00", delta, key, i % 2 == 0 ? 100 : 70,
                  i % 2 == 0 ? "8140" : "8330", key);
    body += event;
    delta = "30";
  }
  body += "8520FF2F00";
  const fmquill::testing::Bytes bytes = fmquill::testing::smf_file(0, 480, {body});
  return std::string(bytes.begin(), bytes.end());
}

// A MIDI file as the way back writes it for the chip, its record's
// carrier words to be tried, and the bank's rendering of it.
class Trial {
 public:
  Trial(const fmquill::testing::TempDir& dir, const std::string& name, const std::string& midi,
        const std::string& bank)
      : path_(dir / (name + ".RIX")) {
    using namespace fmquill::testing;
    write_file(dir / (name + ".mid"), midi);
    if (run_fmquill({name + ".mid", name + ".RIX"}, dir.path()).status != 0) return;
    song_ = read_file(path_);
    if (song_.size() < 14) return;
    record_ = u16(8);
    if (u16(12) < record_ + 64 || song_.size() < record_ + 64) return;
    heard_ = fluidsynth_audio(dir / (name + ".mid"), bank);
    ok_ = !heard_.empty();
  }
  bool ok() const { return ok_; }
  const std::vector<float>& heard() const { return heard_; }
  int word(int w) const { return static_cast<std::uint8_t>(song_[record_ + 2 * kCarrierWords[w]]); }
  std::vector<float> played(const int* words) {
    for (int w = 0; w < 5; ++w) {
      song_[record_ + 2 * kCarrierWords[w]] = static_cast<char>(words[w]);
      song_[record_ + 2 * kCarrierWords[w] + 1] = 0;
    }
    fmquill::testing::write_file(path_, song_);
    return fmquill::testing::chip_audio(path_);
  }

 private:
  std::size_t u16(std::size_t at) const {
    return static_cast<std::size_t>(static_cast<std::uint8_t>(song_[at]) |
                                    static_cast<std::uint8_t>(song_[at + 1]) << 8);
  }
  std::string path_, song_;
  std::size_t record_ = 0;
  std::vector<float> heard_;
  bool ok_ = false;
};

Fitted fit_envelope(const std::string& bank, int program) {
  using namespace fmquill::testing;
  TempDir dir;
  Fitted f;
  Trial held(dir, "held", envelope_file(program), bank);
  Trial measured(dir, "measured", measuring_file(program, 0, 0), bank);
  Trial phrase(dir, "phrase", phrase_file(program), bank);
  if (!held.ok() || !measured.ok() || !phrase.ok()) return f;
  const std::vector<double> target = envelope_db(held.heard());
  for (int w = 0; w < 5; ++w) f.words[w] = held.word(w);
  const std::vector<float> as_written = held.played(f.words);
  f.from = f.to = envelope_misfit(envelope_db(as_written), target);
  f.semitone_from = f.semitone_to = compare(as_written, held.heard()).semitone;
  // An additive voice (connection 1) sounds its modulator too: its
  // carrier's envelope shapes the timbre, which stays freedoom's, so its
  // carrier keeps freedoom's envelope.
  const fmquill::PatchRegs& designed = fmquill::gm_program_voice(program).patch;
  if (fmquill::additive(designed[fmquill::patch_byte::kFeedbackConnection])) {
    const std::uint8_t ad = designed[fmquill::patch_byte::kAttackDecay + fmquill::kCarrier];
    const std::uint8_t sr = designed[fmquill::patch_byte::kSustainRelease + fmquill::kCarrier];
    const int words[5] = {
        ad >> 4, ad & 0x0F, sr >> 4, sr & 0x0F,
        fmquill::eg_sustains(designed[fmquill::patch_byte::kChar + fmquill::kCarrier])};
    std::copy(words, words + 5, f.words);
    const std::vector<float> designed_audio = held.played(f.words);
    f.from = f.to = envelope_misfit(envelope_db(designed_audio), target);
    f.semitone_from = f.semitone_to = compare(designed_audio, held.heard()).semitone;
    f.loudness_from = f.loudness_to = compare(measured.played(f.words), measured.heard()).loudness +
                                      compare(phrase.played(f.words), phrase.heard()).loudness;
    f.ok = true;
    return f;
  }
  // Each word in turn over its values, the best kept (of those that lose
  // under 0.02 on the semitone measure), until a round changes nothing.
  int best[5];
  std::copy(f.words, f.words + 5, best);
  for (int round = 0; round < 4; ++round) {
    bool moved = false;
    for (int w = 0; w < 5; ++w) {
      int trial[5];
      std::copy(best, best + 5, trial);
      for (int v = 0; v < (w == 4 ? 2 : 16); ++v) {
        if (v == best[w]) continue;
        trial[w] = v;
        const std::vector<float> audio = held.played(trial);
        const double m = envelope_misfit(envelope_db(audio), target);
        if (m < f.to - 1e-6 && compare(audio, held.heard()).semitone > f.semitone_from - 0.02) {
          f.to = m;
          best[w] = v;
          moved = true;
        }
      }
    }
    if (!moved) break;
  }
  f.semitone_to = compare(held.played(best), held.heard()).semitone;
  // Judged on the phrases by the fidelity meter's loudness measure: kept
  // where the notes fit clearly better (a tenth less) and the phrases'
  // loudness clearly gains (by more than the measure moves between
  // near-equal renderings).
  const auto loudness = [&](const int* words) {
    return compare(measured.played(words), measured.heard()).loudness +
           compare(phrase.played(words), phrase.heard()).loudness;
  };
  f.loudness_from = loudness(f.words);
  f.loudness_to = loudness(best);
  if (f.to < 0.9 * f.from && f.loudness_to >= f.loudness_from + kLoudnessGain) {
    std::copy(best, best + 5, f.words);
  } else {
    f.to = f.from;
    f.semitone_to = f.semitone_from;
    f.loudness_to = f.loudness_from;
  }
  f.ok = true;
  return f;
}

// The lines of programs first-last of src/rix/gm_envelopes.cpp.
bool report_envelopes(const std::string& bank, int first, int last) {
  for (int program = first; program <= last; ++program) {
    const Fitted f = fit_envelope(bank, program);
    if (!f.ok) {
      std::fprintf(stderr, "program %d: the way back failed\n", program);
      return false;
    }
    const int ad = f.words[0] << 4 | f.words[1];
    const int sr = f.words[2] << 4 | f.words[3];
    std::printf(
        "    {%d, 0x%02X, 0x%02X},  // %3d %s: %.1f -> %.1f dB², semitone %.3f -> %.3f, phrases' "
        "loudness %.3f -> %.3f\n",
        f.words[4], ad, sr, program, fmquill::gm_program_voice(program).name, f.from, f.to,
        f.semitone_from, f.semitone_to, f.loudness_from, f.loudness_to);
    std::fflush(stdout);
  }
  return true;
}

// The lines of every program by mode (-e or -l) on bank, from four runs
// of this program at once, each on a quarter of the programs, in order;
// false where one fails.
bool lines_of_programs(const char* mode, const std::string& bank, std::string& lines) {
  using namespace fmquill::testing;
  constexpr int kRuns = 4;
  std::vector<RunResult> parts(kRuns);
  std::vector<std::thread> runs;
  for (int r = 0; r < kRuns; ++r) {
    runs.emplace_back([&, r] {
      parts[static_cast<std::size_t>(r)] = run(
          "/proc/self/exe",
          {mode, bank, std::to_string(128 * r / kRuns), std::to_string(128 * (r + 1) / kRuns - 1)});
    });
  }
  for (std::thread& t : runs) t.join();
  for (const RunResult& r : parts) {
    if (r.status != 0) {
      std::fputs(r.err.c_str(), stderr);
      return false;
    }
    lines += r.out;
  }
  return true;
}

// -e without a range: the whole of src/rix/gm_envelopes.cpp.
bool write_envelopes(const std::string& bank) {
  std::string lines;
  if (!lines_of_programs("-e", bank, lines)) return false;
  std::printf(
      "// The carrier's envelope of each General MIDI program's voice: its EG\n"
      "// type, attack and decay, sustain level and release, fitted to\n"
      "// FluidR3_GM's instrument. Written by scripts/gm-fit.sh envelopes\n"
      "// (tests/tools/fidelity_report -e); do not edit.\n"
      "//\n"
      "// For each program, three notes held a second across its range and a run\n"
      "// of six of 0.2 s, each then released for 0.7 s, as the way back plays\n"
      "// them on the chip against FluidSynth's rendering on the bank, compared\n"
      "// every 10 ms on their loudness in dB (30 dB deep, the levels matched,\n"
      "// which kLevelMoves sets): each of the five fields in turn over its\n"
      "// values, starting from the voice as the way back plays it (this\n"
      "// table's, so a run again refines it), the best kept, until a round\n"
      "// changes nothing, the semitone measure kept within 0.02 of the voice's.\n"
      "// A fit is kept where it is at least a tenth closer and two phrases\n"
      "// (fourteen notes C3-E6 of 0.44 s, and sixteen of 0.2 s and 0.45 s at\n"
      "// velocities 100 and 70) gain over 0.02 together on the fidelity meter's\n"
      "// loudness measure. An additive voice (connection 1) keeps freedoom's\n"
      "// envelope, which shapes its timbre there. Each line says the mean\n"
      "// square of the difference in dB, the semitone measure on the notes and\n"
      "// the phrases' loudness, before and after. The rest of each voice is\n"
      "// freedoom's (gm_voices.cpp, under freedoom's notice there).\n"
      "// clang-format off\n"
      "#include \"rix/gm_envelopes.h\"\n\n"
      "namespace fmquill {\n\n"
      "const GmEnvelope kGmEnvelopes[kGmPrograms] = {\n");
  std::fputs(lines.c_str(), stdout);
  std::printf("};\n\n}  // namespace fmquill\n");
  return true;
}

// -l: the level of each key of each program's voice against the
// program's own, as src/rix/gm_key_levels.cpp holds it. Each key
// A0-C8 struck for 0.25 s at velocity 100, 0.15 s apart, on the chip as
// the way back plays it (the table in force applied) and on the bank;
// each key's level in dB over its 0.25 s, the chip's less the bank's,
// less the mean of that of the fourteen keys -o measures the program's
// level on (so kLevelMoves stays as it is), in Total Level steps added
// to the table's, within 2 steps (1.5 dB) either way: what a sample's
// level differs by from its neighbours' (more moved the balance of the
// parts, and with it the semitone measure of a song, which an FM voice's
// timbre, unlike the sample's, decides); a key the bank or the chip
// leaves silent (40 dB under the loudest) keeps the table's.
constexpr int kLevelNoteTicks = 240;  // 0.25 s
constexpr int kLevelGapTicks = 144;   // 0.15 s
constexpr int kMostKeySteps = 2;

std::string key_level_file(int program) {
  char event[48];
  std::snprintf(event, sizeof event, "00C0%02X", program);
  std::string body = event;
  const char* delta = "00";
  for (int key = fmquill::kFirstLevelKey; key <= fmquill::kLastLevelKey; ++key) {
    std::snprintf(event, sizeof event, "%s90%02X64817080%02X00", delta, key, key);
    body += event;
    delta = "8110";
  }
  body += "8520FF2F00";
  const fmquill::testing::Bytes bytes = fmquill::testing::smf_file(0, 480, {body});
  return std::string(bytes.begin(), bytes.end());
}

bool report_key_levels(const std::string& bank, int first, int last) {
  using namespace fmquill::testing;
  constexpr double kDbPerStep = 0.75;
  for (int program = first; program <= last; ++program) {
    TempDir dir;
    write_file(dir / "keys.mid", key_level_file(program));
    if (run_fmquill({"keys.mid", "keys.RIX"}, dir.path()).status != 0) {
      std::fprintf(stderr, "program %d: the way back failed\n", program);
      return false;
    }
    const std::vector<float> chip = chip_audio(dir / "keys.RIX");
    const std::vector<float> synth = fluidsynth_audio(dir / "keys.mid", bank);
    std::vector<double> chip_db, synth_db;
    for (int k = 0; k < fmquill::kLevelKeys; ++k) {
      // A key's note in samples: each 0.4 s on from the start.
      const auto from = static_cast<std::size_t>(k) * kAudioRate * 2 / 5;
      const std::size_t to = from + kAudioRate / 4;
      const auto level = [&](const std::vector<float>& a) {
        double sum = 0;
        for (std::size_t i = from; i < std::min(to, a.size()); ++i) sum += double{a[i]} * a[i];
        return 10 * std::log10(sum / static_cast<double>(to - from) + 1e-3);
      };
      chip_db.push_back(level(chip));
      synth_db.push_back(level(synth));
    }
    const double chip_top = *std::max_element(chip_db.begin(), chip_db.end());
    const double synth_top = *std::max_element(synth_db.begin(), synth_db.end());
    const auto heard = [&](int k) {
      const auto i = static_cast<std::size_t>(k);
      return chip_db[i] > chip_top - 40 && synth_db[i] > synth_top - 40;
    };
    double reference = 0;
    int counted = 0;
    for (const int key : {48, 52, 55, 60, 64, 67, 72, 76, 79, 84, 57, 62, 69, 74}) {
      const int k = key - fmquill::kFirstLevelKey;
      if (!heard(k)) continue;
      reference += chip_db[static_cast<std::size_t>(k)] - synth_db[static_cast<std::size_t>(k)];
      ++counted;
    }
    if (counted > 0) reference /= counted;
    // An additive voice's volume moves its carrier alone, which would
    // change its timbre (as kLevelMoves leaves it): its keys stay even.
    const bool additive = fmquill::additive(
        fmquill::gm_program_voice(program).patch[fmquill::patch_byte::kFeedbackConnection]);
    std::printf("    {");
    for (int k = 0; k < fmquill::kLevelKeys; ++k) {
      int steps = additive ? 0 : fmquill::kGmKeyLevels[program][k];
      if (!additive && counted > 0 && heard(k)) {
        const double off = chip_db[static_cast<std::size_t>(k)] -
                           synth_db[static_cast<std::size_t>(k)] - reference;
        steps = std::clamp<int>(steps + static_cast<int>(std::lround(off / kDbPerStep)),
                                -kMostKeySteps, kMostKeySteps);
      }
      std::printf("%s%d", k == 0 ? "" : ", ", steps);
    }
    std::printf("},  // %d %s\n", program, fmquill::gm_program_voice(program).name);
    std::fflush(stdout);
  }
  return true;
}

// -l without a range: the whole of src/rix/gm_key_levels.cpp.
bool write_key_levels(const std::string& bank) {
  std::string lines;
  if (!lines_of_programs("-l", bank, lines)) return false;
  std::printf(
      "// The level of each key A0-C8 of each General MIDI program's voice\n"
      "// against the program's own, in the carrier's Total Level steps\n"
      "// (0.75 dB, louder where negative), as FluidR3_GM's instrument stands\n"
      "// from key to key. Written by scripts/gm-fit.sh key-levels\n"
      "// (tests/tools/fidelity_report -l); do not edit.\n"
      "//\n"
      "// For each program every key struck for 0.25 s at velocity 100, as the\n"
      "// way back plays it on the chip (this table applied, so a run again\n"
      "// refines it, moving about a key in ten by a step) against\n"
      "// FluidSynth's rendering on the bank: each key's level, the chip's\n"
      "// less the bank's, less the mean of that of the fourteen keys C3-E6 on\n"
      "// which kLevelMoves measures the program's level, within 2 steps\n"
      "// (1.5 dB) either way; a key either leaves silent keeps its value; an\n"
      "// additive voice's keys stay even (its volume moves the carrier alone,\n"
      "// which would change its timbre). One row a program, key A0 first.\n"
      "// clang-format off\n"
      "#include \"rix/gm_key_levels.h\"\n\n"
      "namespace fmquill {\n\n"
      "const std::int8_t kGmKeyLevels[kGmPrograms][kLevelKeys] = {\n");
  std::fputs(lines.c_str(), stdout);
  std::printf("};\n\n}  // namespace fmquill\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace fmquill::testing;
  int rc = 0;
  bool timidity = false;
  std::vector<std::string> gm_banks;
  std::string fmquill;
  if (argc == 3 && std::string(argv[1]) == "-c") {
    const std::string data = testdata_dir();
    return !data.empty() && write_composed(data, argv[2]) ? 0 : 1;
  }
  if (argc == 5 && std::string(argv[1]) == "-m") {
    const std::string data = testdata_dir();
    return !data.empty() && write_musicians(data, static_cast<unsigned>(std::stoul(argv[2])),
                                            std::stoi(argv[3]), argv[4])
               ? 0
               : 1;
  }
  if (argc == 3 && std::string(argv[1]) == "-o") {
    report_moves(argv[2]);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "-e") return write_envelopes(argv[2]) ? 0 : 1;
  if (argc == 3 && std::string(argv[1]) == "-l") return write_key_levels(argv[2]) ? 0 : 1;
  if (argc == 5 && std::string(argv[1]) == "-l") {
    return report_key_levels(argv[2], std::stoi(argv[3]), std::stoi(argv[4])) ? 0 : 1;
  }
  if (argc == 5 && std::string(argv[1]) == "-e") {
    return report_envelopes(argv[2], std::stoi(argv[3]), std::stoi(argv[4])) ? 0 : 1;
  }
  if (argc >= 3 && std::string(argv[1]) == "-k") {
    for (int i = 2; i < argc; ++i) {
      char* real = realpath(argv[i], nullptr);
      const std::string song = real != nullptr ? real : argv[i];
      std::free(real);
      if (!report_round_trip(song)) rc = 1;
    }
    return rc;
  }
  if (argc >= 4 && std::string(argv[1]) == "-r") {
    for (int i = 3; i < argc; ++i) {
      char* real = realpath(argv[i], nullptr);
      const std::string source = real != nullptr ? real : argv[i];
      std::free(real);
      TempDir dir;
      const RunResult r = run_fmquill({"-v", source, dir / "x.RIX"}, dir.path());
      if (r.status != 0) {
        std::fprintf(stderr, "%s: fmquill %d\n%s", source.c_str(), r.status, r.err.c_str());
        rc = 1;
        continue;
      }
      print_line(source, argv[2],
                 compare(chip_audio(dir / "x.RIX"), fluidsynth_audio(source, argv[2])));
    }
    return rc;
  }
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-t") {
      timidity = true;
    } else if (arg == "-g" && i + 1 < argc) {
      gm_banks.push_back(argv[++i]);
    } else if (arg == "-b" && i + 1 < argc) {
      fmquill = argv[++i];
    } else {
      break;
    }
  }
  for (; i < argc; ++i) {
    TempDir dir;
    char* real = realpath(argv[i], nullptr);
    const std::string song = real != nullptr ? real : argv[i];
    std::free(real);
    const std::vector<std::string> args = {gm_banks.empty() ? "--sf2" : "--full", song,
                                           dir / "x.mid"};
    RunOptions in_dir;
    in_dir.cwd = dir.path();
    const RunResult r =
        fmquill.empty() ? run_fmquill(args, dir.path()) : run(fmquill, args, in_dir);
    if (r.status != 0) {
      std::fprintf(stderr, "%s: fmquill %d\n%s", song.c_str(), r.status, r.err.c_str());
      rc = 1;
      continue;
    }
    const std::vector<float> chip = chip_audio(song);
    if (!gm_banks.empty()) {
      for (const std::string& bank : gm_banks) {
        const Fidelity f = compare(chip, fluidsynth_audio(dir / "x.mid", bank));
        std::printf("%-40s semitone %.3f  chroma %.3f  loudness %.3f  frames %d  %s\n",
                    song.c_str(), f.semitone, f.chroma, f.loudness, f.frames, bank.c_str());
      }
      continue;
    }
    const Fidelity f = compare(chip, fluidsynth_audio(dir / "x.mid", dir / "x.sf2"));
    std::printf("%-40s semitone %.3f  chroma %.3f  loudness %.3f  frames %d  bank %zu\n",
                song.c_str(), f.semitone, f.chroma, f.loudness, f.frames,
                read_file(dir / "x.sf2").size());
    if (!timidity) continue;
    for (const GmSet set : {GmSet::kConfigured, GmSet::kNone, GmSet::kFluidR3, GmSet::kTimGM6mb}) {
      if (!can_play_with(set)) continue;
      const Fidelity t = compare(chip, timidity_audio(dir / "x.mid", dir / "x.sf2", set));
      std::printf("%-40s semitone %.3f  chroma %.3f  loudness %.3f  frames %d  (TiMidity++, %s)\n",
                  "", t.semitone, t.chroma, t.loudness, t.frames, gm_set_name(set));
    }
  }
  return rc;
}
