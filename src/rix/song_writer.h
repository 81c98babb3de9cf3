// A RIX song as data, and its bytes as the game's player reads them: the
// 14-byte header (AA 55, the rhythm flag at byte 2, the instrument
// table's offset at 8 and the event stream's at 12, 16-bit
// little-endian), the 64-byte instrument records, then the events as
// (param, ctrl) pairs and the end marker 00 80.
//
// Time is the player's delay units: 14 a tick, a remainder carried over,
// so an event written after u units of delays in all plays in tick
// ceil(u / 14) (rix_tick_of_units).
#ifndef FMQUILL_RIX_SONG_WRITER_H
#define FMQUILL_RIX_SONG_WRITER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chip/registers.h"
#include "midi/beat.h"  // kUnitsPerTick, the player's units a tick
#include "rix/instrument.h"

namespace fmquill {

constexpr std::int64_t rix_units_of_ticks(std::int64_t ticks) { return ticks * kUnitsPerTick; }
constexpr std::int64_t rix_tick_of_units(std::int64_t units) {
  return (units + kUnitsPerTick - 1) / kUnitsPerTick;
}

// The format's limits: the record number is a byte; the table's offset
// and the stream's are 16-bit, so the table lies below 64 KiB (which 256
// records always do); a delay pair holds up to 0x7FFF units (longer ones
// are split), whose high byte never reads as a command; a note is a
// param of 12-107, the player's notes 0-95.
constexpr std::size_t kMaxInstruments = 256;
constexpr int kRixHeaderBytes = 14;
constexpr std::int64_t kMaxDelayPair = 0x7FFF;
constexpr int kLowestNoteParam = 12;
constexpr int kHighestNoteParam = 107;
constexpr int kBendCentreParam = 0x80;
constexpr int kFullVolume = 0x7F;

// One event of the stream. Channels are 0-8, or 0-5 in rhythm mode,
// where 6-8 play the five drums.
struct RixEvent {
  enum Kind : std::uint8_t {
    kInstrument,      // load record value on channel voice (0x90 + c)
    kNoteOn,          // key up, then key down at param value (0xC0 + c)
    kKeyUp,           // key up (0xC0 + c, param 0)
    kBend,            // bend param value, 0x80 the centre, kept for later notes (0xA0 + c)
    kVolume,          // volume 0-127 of the carrier (0xB0 + c)
    kDrumInstrument,  // load record value for Drum voice (0x96 + d)
    kDrumHit,         // key up, then strike Drum voice (0xC6 + d) with param value: see below
    kDrumUp,          // key up of Drum voice
    kDrumVolume,      // volume 0-127 of Drum voice's operator (0xB6 + d)
    kDelay,           // value units pass (any number from 0; split as needed)
  };
  Kind kind;
  std::uint8_t voice;  // the channel, or the Drum
  std::int64_t value;
};
// A drum hit's param (12-107, as a note's) sets a pitch only for the bass
// drum (channel 6 at it) and the tom (channel 8 at it, channel 7 seven
// notes above); the snare and the hi-hat sound at channel 7's pitch, the
// cymbal at channel 8's, as the last bass drum or tom hit left them
// (until then F-Number 0). In rhythm mode a bend of channel 6 tunes the
// bass drum, from its next hit on, as it does a note; one of channel 7
// or 8 is none, and a volume of channel 6-8 is the drums' (kDrumVolume).

constexpr RixEvent rix_instrument(int channel, int record) {
  return {RixEvent::kInstrument, static_cast<std::uint8_t>(channel), record};
}
constexpr RixEvent rix_note_on(int channel, int param) {
  return {RixEvent::kNoteOn, static_cast<std::uint8_t>(channel), param};
}
constexpr RixEvent rix_key_up(int channel) {
  return {RixEvent::kKeyUp, static_cast<std::uint8_t>(channel), 0};
}
constexpr RixEvent rix_bend(int channel, int param) {
  return {RixEvent::kBend, static_cast<std::uint8_t>(channel), param};
}
constexpr RixEvent rix_volume(int channel, int volume) {
  return {RixEvent::kVolume, static_cast<std::uint8_t>(channel), volume};
}
constexpr RixEvent rix_drum_instrument(Drum d, int record) {
  return {RixEvent::kDrumInstrument, static_cast<std::uint8_t>(d), record};
}
constexpr RixEvent rix_drum_hit(Drum d, int param) {
  return {RixEvent::kDrumHit, static_cast<std::uint8_t>(d), param};
}
constexpr RixEvent rix_drum_up(Drum d) {
  return {RixEvent::kDrumUp, static_cast<std::uint8_t>(d), 0};
}
constexpr RixEvent rix_drum_volume(Drum d, int volume) {
  return {RixEvent::kDrumVolume, static_cast<std::uint8_t>(d), volume};
}
constexpr RixEvent rix_delay(std::int64_t units) { return {RixEvent::kDelay, 0, units}; }

// The pitch registers (Block, F-Number and key) the player writes for
// note (0-95, a note param less 12; 95 past it) on a channel whose bend is
// at param bend (0-255, kBendCentreParam the centre, as the bend event
// leaves it for every later note). A bend moves the note by
// trunc((bend - 128) * 25 / 128) of the player's 25 fine steps a
// semitone; one below the centre goes down a semitone and up by 25 less
// that many steps (by one step at bend 0, the player's arithmetic).
PitchRegs rix_pitch(int note, int bend, bool key);

// A whole song: the mode, the records, and the events in the order the
// player meets them. The song ends after the last event (its delay is the
// closing silence), where the writer puts the end marker.
struct RixSongData {
  bool rhythm = false;
  std::vector<InstrumentRecord> instruments;
  std::vector<RixEvent> events;

  // Appends e at unit time `units` (from the song's start), after the
  // delay that takes the stream there. Returns false, adding nothing,
  // for a time before the stream's end.
  bool add_at(std::int64_t units, const RixEvent& e);
  // Unit time after every delay in events so far, which is when the next
  // event plays. Events appended directly count too; the sum is kept as
  // the list grows, so events already counted must not be inserted
  // before, changed or removed.
  std::int64_t end_units() const;

 private:
  // The delays of events[0, counted_) sum to end_units_.
  mutable std::size_t counted_ = 0;
  mutable std::int64_t end_units_ = 0;
};

// Why a song cannot be written as asked.
enum class RixFault {
  kNone,
  kTooManyInstruments,  // more than kMaxInstruments records
  kNoSuchInstrument,    // a load names a record past the table
  kBadChannel,          // not a channel of the song's mode
  kDrumWithoutRhythm,   // a drum event in a melodic song
  kBadNote,             // a note or drum param outside 12-107
  kBadBend,             // a bend param outside 0-255
  kBadVolume,           // a volume outside 0-127
  kBadDelay,            // a negative delay
};

struct RixWritten {
  RixFault fault = RixFault::kNone;
  std::size_t event = 0;            // the event at fault, with kBadChannel and later faults
  std::vector<std::uint8_t> bytes;  // with kNone
};

// The first fault of song, which write_rix_song refuses, or kNone; the
// event at fault goes to *event where given.
RixFault rix_song_fault(const RixSongData& song, std::size_t* event = nullptr);

// The song's bytes, or the first fault, and then no bytes.
RixWritten write_rix_song(const RixSongData& song);

}  // namespace fmquill

#endif  // FMQUILL_RIX_SONG_WRITER_H
