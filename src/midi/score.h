// The music of a MIDI file as a composer of another format needs it: per
// channel its notes, each with the program and bank it starts under, and
// the pitch bend (in cents), Volume and Expression over time; the tempo
// map, the meters and the keys. Made from the events read_smf gives
// (midi/smf_reader.h) as a General MIDI synthesizer would hear them.
//
//   const MidiFile file = read_smf(bytes);
//   if (!file.ok()) return midi_fault_text(file);  // convert/lines.h: why, for a line
//   const Score score = make_score(file);
//   for (const ScoreNote& n : score.channels[0].notes) ... n.on.micros, n.key ...
#ifndef FMQUILL_MIDI_SCORE_H
#define FMQUILL_MIDI_SCORE_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "midi/gm.h"
#include "midi/smf_reader.h"

namespace fmquill {

// A time in a file: its MIDI tick and its microseconds from the start.
struct ScoreTime {
  std::int64_t tick = 0;
  std::int64_t micros = 0;
  bool operator==(const ScoreTime& o) const { return tick == o.tick && micros == o.micros; }
};

struct ScoreNote {
  ScoreTime on, off;
  std::uint8_t key = 0;       // on the percussion channel, the drum
  std::uint8_t velocity = 0;  // 1-127
  std::uint8_t program = 0;   // 0-127, the program in force at the note-on
  // The bank in force at the note-on: the Bank Select MSB (controller 0)
  // and LSB (32) sent before its program change, MSB * 128 + LSB.
  std::uint16_t bank = 0;
  // False for a note that was never released: it ends at the file's end.
  bool released = true;
  // The chip channel (0-8) its track says it played on, where the track's
  // name ends in ", FM channel N)" as a full file of ours names a track
  // whose MIDI channel is not its chip channel's number; else -1.
  std::int8_t fm_channel = -1;
};

// A pitch bend as it stands from at on: the wheel's value (0-16383, 8192
// centred) and what it means under the bend range then in force, in cents.
struct ScoreBend {
  ScoreTime at;
  std::uint16_t value = 8192;
  double cents = 0;
};

// A controller's value from at on.
struct ScoreLevel {
  ScoreTime at;
  std::uint8_t value = 0;
};

struct ScoreChannel {
  std::vector<ScoreNote> notes;  // in the order of their note-ons
  // Each change, in time order. A bend is listed where the wheel moves and
  // where the bend range changes under a wheel that is not centred; a
  // Reset All Controllers centres it and sets Expression back to 127.
  std::vector<ScoreBend> bends;
  std::vector<ScoreLevel> volume;      // controller 7; kDefaultVolume before the first
  std::vector<ScoreLevel> expression;  // controller 11; kDefaultExpression before the first
};

struct ScoreMeter {
  ScoreTime at;
  int numerator = 4;
  // The beat's note value as the file gives it, a power of 2: 2 for
  // quarters, 3 for eighths. denominator() is the value itself, 0 for a
  // power no meter has.
  int denominator_power = 2;
  int denominator() const { return denominator_power <= 16 ? 1 << denominator_power : 0; }
};

struct ScoreKey {
  ScoreTime at;
  int sharps = 0;  // negative: flats
  bool minor = false;
};

struct Score {
  // General MIDI's defaults a channel starts with. (Its drums are on
  // channel kDrumChannel, midi/gm.h, as notes whose keys are the drums.)
  static constexpr std::uint8_t kDefaultVolume = 100;
  static constexpr std::uint8_t kDefaultExpression = 127;
  static constexpr int kDefaultBendRangeCents = 200;

  std::array<ScoreChannel, 16> channels;
  int division = 0;                // ticks a quarter
  std::vector<TempoChange> tempi;  // MidiFile::tempi
  std::vector<ScoreMeter> meters;  // the Time Signatures, in order
  std::vector<ScoreKey> keys;      // the Key Signatures, in order
  ScoreTime end;                   // the file's end
  std::uint32_t notes = 0;         // on all channels, drums included
  std::uint32_t unreleased = 0;    // notes never released, ended at the file's end
};

// The score of file, which read_smf read without a fault. A note-on of
// velocity 0 is a note-off. A note-on on a key that still sounds on its
// channel ends the note there and starts another; a note-off on a key
// that does not sound is ignored. The bend range of each channel is RPN 0
// as Data Entry sets it (MSB semitones, which also clears the cents, then
// LSB cents), 2 semitones until then; Data Increment and Decrement are
// ignored. Program changes take the bank last selected on their channel.
// Linear in the number of events.
Score make_score(const MidiFile& file);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_SCORE_H
