/*
 * Turns a midicsv listing into notes, bends and levels timed in player ticks, turns a song or a
 * register log into one register snapshot a tick, and measures how far the two differ in pitch.
 * Both chip readings write through the same logging chip, which gathers key presses until a tick
 * closes them into the log. The two sides meet in the pitch comparison, where a note's tick is
 * used directly as an index into the chip's ticks, so both must count ticks from the same start.
 */
#include "readings.h"

#include <adplug/emuopl.h>
#include <adplug/rix.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

namespace fmquill::testing {

// The maps hold changes only, so the value in force is the last entry at or before t: the one just
// before upper_bound. With changes at ticks 3 and 10, tick 9 reads the entry of 3, and tick 2
// gives none.
int Heard::at(const std::map<int, std::map<int, int>>& m, int c, int t, int none) {
  const auto ch = m.find(c);
  if (ch == m.end()) return none;
  auto it = ch->second.upper_bound(t);
  if (it == ch->second.begin()) return none;
  return (--it)->second;
}

// A bend of 8192 is the centre. With a range of 2 semitones, 12288 on note 60 gives 6000 + 4096 *
// 200 / 8192 = 6100 cents.
double Heard::cents_at(const HeardNote& n, int t) const {
  const auto range = bend_range.find(n.channel);
  const int semitones = range == bend_range.end() ? 2 : range->second;
  return 100.0 * n.note + (bend_at(n.channel, t) - 8192) * 100.0 * semitones / 8192;
}

// How far past the end of a player tick an event may fall and still be
// of that tick: what a file's rounded tempo may have added up to.
constexpr double kTickTolerance = 0.01;

int voice_in_title(const std::string& line) {
  const std::string said = ", FM channel ";
  const std::size_t at = line.find(said);
  if (line.find("Title_t") == std::string::npos || at == std::string::npos) return -1;
  return std::stoi(line.substr(at + said.size()));
}

// Commas inside quoted text split it too, which is why the whole line is kept beside the fields:
// titles are searched there.
std::vector<MidiRecord> midi_records(const std::string& csv) {
  std::vector<MidiRecord> records;
  std::istringstream lines(csv);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) {
      const auto b = field.find_first_not_of(' ');
      f.push_back(b == std::string::npos ? "" : field.substr(b));
    }
    if (f.size() < 3) continue;
    records.push_back(MidiRecord{std::stoi(f[0]), std::stol(f[1]), f[2],
                                 std::vector<std::string>(f.begin() + 3, f.end()), line});
  }
  return records;
}

Heard hear(const std::string& csv) {
  Heard h;
  // (channel, note) -> index in notes; melodic channels sound one note at
  // a time, the percussion channel any number.
  std::map<std::pair<int, int>, std::size_t> sounding;
  std::map<int, int> busy;  // melodic channel -> notes sounding
  std::map<int, int> program, bank, rpn_msb, rpn_lsb;
  // The file's clock: its division and tempi, for the player tick each
  // event falls in.
  double division = 96, tempo = 500000, seconds_at = 0;
  long tempo_tick = 0;
  // Counts from the last tempo change. At 96 a quarter and 500000 microseconds, MIDI tick 96 is
  // 0.5 s, or 35 player ticks; the tolerance keeps 35.005 in tick 35 instead of pushing it to 36.
  const auto chip_tick = [&](long midi_tick) {
    const double seconds = seconds_at + (midi_tick - tempo_tick) * tempo / division / 1e6;
    return static_cast<int>(std::ceil(seconds * 70 - kTickTolerance));
  };
  std::vector<MidiRecord> records = midi_records(csv);
  // Must be stable: events at one tick keep the listing's order, so a note-off listed before a
  // note-on stays before it.
  std::stable_sort(records.begin(), records.end(),
                   [](const MidiRecord& a, const MidiRecord& b) { return a.tick < b.tick; });
  // A pass of its own, so that a track's voice is known before any of its notes is read.
  std::map<int, int> voice_of_track;
  for (const MidiRecord& r : records) {
    if (r.type == "Title_t" && voice_in_title(r.line) >= 0) {
      voice_of_track[r.track] = voice_in_title(r.line);
    }
  }
  for (const MidiRecord& r : records) {
    // Comes before the test for empty fields, which would skip this record. In tick order, the
    // last track to end sets the value.
    if (r.type == "End_track") h.end = chip_tick(r.tick);
    if (r.fields.empty() || r.type.size() < 2 || r.type.compare(r.type.size() - 2, 2, "_t") == 0) {
      continue;  // no event, or a text's
    }
    const long midi_tick = r.tick;
    const std::string& type = r.type;
    if (type == "Header" && r.fields.size() > 2) division = std::stod(r.fields[2]);
    if (type == "Tempo") {
      // The time up to here is added at the old tempo before the new one replaces it.
      seconds_at += (midi_tick - tempo_tick) * tempo / division / 1e6;
      tempo_tick = midi_tick;
      tempo = std::stod(r.fields[0]);
    }
    const int tick = chip_tick(midi_tick);
    const int c = r.number(0);
    const std::string at = std::to_string(midi_tick);
    if (type == "Note_on_c" && r.number(2) > 0) {
      const std::pair<int, int> key{c, r.number(1)};
      if (sounding.count(key) != 0 || (c != 9 && busy[c] != 0)) {
        h.problems.push_back("overlapping note at " + at);
      }
      ++busy[c];
      sounding[key] = h.notes.size();
      const auto voice = voice_of_track.find(r.track);
      h.notes.push_back(HeardNote{c, r.number(1), tick, -1, r.number(2),
                                  program.count(c) ? program[c] : 0, bank.count(c) ? bank[c] : 0,
                                  r.track, voice != voice_of_track.end() ? voice->second : c});
    } else if (type == "Note_off_c" || type == "Note_on_c") {
      // A note-on of velocity 0 also lands here, having failed the test above.
      const auto s = sounding.find({c, r.number(1)});
      if (s == sounding.end()) {
        h.problems.push_back("off without its on at " + at);
        continue;
      }
      h.notes[s->second].off = tick;
      sounding.erase(s);
      --busy[c];
    } else if (type == "Program_c") {
      program[c] = r.number(1);
    } else if (type == "Pitch_bend_c") {
      // Keyed by player tick, so the last of several bends within one tick stands.
      h.bend[c][tick] = r.number(1);
    } else if (type == "Control_c") {
      const int cc = r.number(1);
      const int v = r.number(2);
      if (cc == 0) bank[c] = v;
      if (cc == 11) h.expression[c][tick] = v;
      if (cc == 101) rpn_msb[c] = v;
      if (cc == 100) rpn_lsb[c] = v;
      if (cc == 6 && rpn_msb[c] == 0 && rpn_lsb[c] == 0) h.bend_range[c] = v;
    }
  }
  if (!sounding.empty()) h.problems.push_back("a note sounds past the end");
  return h;
}

namespace {

class LoggingChip : public CEmuopl {
 public:
  LoggingChip() : CEmuopl(44100, true, false) {}
  void write(int reg, int val) override {
    const int r = reg & 0xFF;
    const int v = val & 0xFF;
    const int old = regs[r];
    // Compared with the old value before it is overwritten, so a key let go and struck again
    // within one tick still counts as a press, though the snapshots would look alike.
    if (r >= 0xB0 && r <= 0xB8 && (v & 0x20) != 0 && (old & 0x20) == 0) presses |= 1u << (r - 0xB0);
    if (r == 0xBD) {
      // Drum bits count only while rhythm mode (0x20) is on: going from 0x11 to 0x31 presses both
      // bits 0 and 4, though neither changed.
      const int before = (old & 0x20) != 0 ? old & 0x1F : 0;
      const int after = (v & 0x20) != 0 ? v & 0x1F : 0;
      drum_presses |= static_cast<unsigned>(after & ~before);
    }
    regs[r] = static_cast<std::uint8_t>(v);
    CEmuopl::write(reg, val);
  }
  void tick(ChipLog& log) {
    log.ticks.push_back(ChipTick{regs, presses, drum_presses});
    presses = drum_presses = 0;
  }
  std::array<std::uint8_t, 256> regs{};
  unsigned presses = 0, drum_presses = 0;
};

}  // namespace

// The update that returns false adds no tick, and the cap of two million ticks ends a song that
// never reports its end.
ChipLog chip_log(const std::string& song_path) {
  ChipLog log;
  LoggingChip chip;
  const std::unique_ptr<CPlayer> player(CrixPlayer::factory(&chip));
  if (!player->load(song_path, CProvider_Filesystem())) return log;
  log.loaded = true;
  while (log.ticks.size() < 2'000'000 && player->update()) chip.tick(log);
  return log;
}

void replay_register_log(const std::string& log_path,
                         const std::function<void(int reg, int val)>& write,
                         const std::function<void()>& tick) {
  std::ifstream text(log_path);
  std::string line;
  while (std::getline(text, line)) {
    if (line.rfind("r70", 0) == 0) {
      tick();
      continue;
    }
    std::istringstream fields(line);
    std::string arrow;
    int reg = 0, val = 0;
    // The hex setting holds for both numbers: "B0 <- 31" writes 0x31 to 0xB0. Lines of another
    // shape are passed over.
    if (fields >> std::hex >> reg >> arrow >> val && arrow == "<-") write(reg, val);
  }
}

ChipLog chip_log_from_text(const std::string& log_path) {
  ChipLog log;
  LoggingChip chip;
  replay_register_log(
      log_path, [&chip](int reg, int val) { chip.write(reg, val); }, [&] { chip.tick(log); });
  log.loaded = !log.ticks.empty();
  return log;
}

// The F-Number's top two bits are the low bits of b0, with the block in the three above. For 0x44
// and 0x32 that is 580 and block 4, about 220 Hz.
double midi_name_hz(int a0, int b0) {
  const int f = ((b0 & 3) << 8) | a0;
  return f * 3579545.0 / 72.0 / (1 << 21) * (1 << ((b0 >> 2) & 7));
}

double midi_cents(double hz) { return 1200.0 * std::log2(hz / 440.0) + 6900.0; }

PitchAgreement pitch_agreement(const Heard& heard, const ChipLog& chip) {
  PitchAgreement a;
  for (const HeardNote& n : heard.notes) {
    if (n.channel == 9) continue;
    for (int t = n.on; t < n.off && t < static_cast<int>(chip.ticks.size()); ++t) {
      const auto& regs = chip.ticks[static_cast<std::size_t>(t)].regs;
      const double hz = midi_name_hz(regs[0xA0 + n.voice], regs[0xB0 + n.voice]);
      // An F-Number of 0 has no pitch and no finite logarithm, so the tick is left out of the
      // count.
      if (!(hz > 0)) continue;
      const double off = std::fabs(heard.cents_at(n, t) - midi_cents(hz));
      ++a.ticks;
      if (off <= 1.0) ++a.within;
      a.worst = std::max(a.worst, off);
    }
  }
  return a;
}

}  // namespace fmquill::testing
