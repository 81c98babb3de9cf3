// Independent readings for the tests of the full conversion: a MIDI file
// as midicsv prints it, turned into what a listener hears (notes, their
// velocity and program, and the bend and Expression at every tick), and a
// song as the chip receives it (the register file after every tick and
// the key presses during it), from a logging chip of the tests' own.
#ifndef FMQUILL_TESTS_READINGS_H
#define FMQUILL_TESTS_READINGS_H

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fmquill::testing {

struct HeardNote {
  int channel, note, on, off, velocity, program, bank;
  // The track it is in (midicsv's number), and the chip channel that
  // track says it plays (", FM channel N" in its name), or else its MIDI
  // channel, which a track keeps from its chip channel where it can.
  int track, voice;
};

struct Heard {
  std::vector<HeardNote> notes;  // in the order of their note-ons
  // Per channel, bend (0-16383) and Expression as they stand after every
  // tick at which one of them changed (player ticks, as the notes).
  std::map<int, std::map<int, int>> bend, expression;
  std::map<int, int> bend_range;      // semitones set by RPN 0, per channel
  int end = -1;                       // the player tick of End of Track
  std::vector<std::string> problems;  // anything a player would trip over

  // The bend or Expression of channel c in force at tick t.
  int bend_at(int c, int t) const { return at(bend, c, t, 8192); }
  int expression_at(int c, int t) const { return at(expression, c, t, 127); }
  // The pitch note n sounds at tick t, in cents on the MIDI scale (note
  // k at 100 k): its name moved by the bend in force through its
  // channel's bend range (2 semitones where none was set).
  double cents_at(const HeardNote& n, int t) const;

 private:
  static int at(const std::map<int, std::map<int, int>>& m, int c, int t, int none);
};

// One record of midicsv's text of a file: its track, MIDI tick and type,
// the fields after them (leading blanks trimmed), and the line itself.
struct MidiRecord {
  int track = 0;
  long tick = 0;
  std::string type;
  std::vector<std::string> fields;
  std::string line;
  // Field i as a number.
  int number(std::size_t i) const { return std::stoi(fields.at(i)); }
};

// The chip channel a track's name says it plays (", FM channel N"), in
// midicsv's line of a Title_t record; -1 where it says none.
int voice_in_title(const std::string& line);

// midicsv's text of a file, a record a line.
std::vector<MidiRecord> midi_records(const std::string& csv);

// Reads midicsv's text of a file, its tracks merged by time as a player
// merges them (at one tick, in the order of the tracks): note-on with velocity 0 counts as a
// note-off; a note-on on a channel whose note still sounds, an off without
// an on, or a note still sounding at the end is a problem. Times are the
// player ticks the events fall in, through the file's own division and
// tempi: tick t for a time in ((t - 1) / 70 s, t / 70 s], the time the
// player's events of tick t were due, give or take 0.01 tick.
Heard hear(const std::string& csv);

// The chip's side of a song played through AdPlug's RIX player.
struct ChipTick {
  std::array<std::uint8_t, 256> regs;  // after the tick
  unsigned presses = 0;                // channels whose key went up -> down
  unsigned drum_presses = 0;           // BD bits 0-4 that went 0 -> 1 in rhythm mode
};
struct ChipLog {
  bool loaded = false;
  std::vector<ChipTick> ticks;
};
ChipLog chip_log(const std::string& song_path);

// Plays back a register log of the library: "REG <- VAL" lines
// (hexadecimal) for the chip's writes, and "r70.00" after every update
// that returned true, calling write and tick for each in order.
void replay_register_log(const std::string& log_path,
                         const std::function<void(int reg, int val)>& write,
                         const std::function<void()>& tick);

// The chip's side of a song from such a log.
ChipLog chip_log_from_text(const std::string& log_path);

// Frequency in Hz of the MIDI note a channel's pitch registers are named
// by, at the converter's constant (MIDI note i for the player's note i):
// an octave below the chip's own (fmquill::chip_hz); 0 for F-Number 0.
double midi_name_hz(int a0, int b0);

// A frequency in cents on the MIDI scale: A 440 Hz at 6900.
double midi_cents(double hz);

// How the melodic notes of a file sound against the chip: of the ticks
// at which one sounds and its channel has a pitch on the chip, how many
// are within a cent of it, and the furthest off.
struct PitchAgreement {
  std::size_t ticks = 0, within = 0;
  double worst = 0;
  double share() const { return ticks == 0 ? 1.0 : static_cast<double>(within) / ticks; }
};
PitchAgreement pitch_agreement(const Heard& heard, const ChipLog& chip);

}  // namespace fmquill::testing

#endif  // FMQUILL_TESTS_READINGS_H
