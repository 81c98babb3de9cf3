// Reading a Standard MIDI File from its bytes in memory: the header, every
// track (running status, meta events, SysEx skipped, channel messages),
// merged into one list of events in time order, each at its absolute MIDI
// tick and its time in microseconds through the file's tempo map.
//
// The reader takes any bytes. A file it cannot read is refused with a
// MidiFault and the byte offset where the fault was found, never a crash;
// the work is linear in the file's size (n log k for n events in k
// tracks) and the memory a fixed multiple of it, whatever the header and
// the lengths inside claim.
#ifndef FMQUILL_MIDI_SMF_READER_H
#define FMQUILL_MIDI_SMF_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fmquill {

// Why a file cannot be read. The texts a user sees are convert/lines.h's
// midi_fault_text.
enum class MidiFault : std::uint8_t {
  kNone,
  kEmpty,          // no bytes at all
  kNotMidi,        // no "MThd" at the start
  kTruncated,      // the file ends inside a chunk head, an event, or before its last track
  kShortHeader,    // a header chunk shorter than its 6 bytes (value: its length)
  kFormat2,        // format 2, independent songs one after another
  kUnknownFormat,  // a format above 2 (value: the format)
  kSmpte,          // time in SMPTE frames, not ticks a quarter
  kZeroDivision,   // 0 ticks a quarter
  kNoTracks,       // a header that counts no tracks
  kTrackPastEnd,   // a track chunk longer than the bytes left (value: its length)
  kNoStatus,       // a data byte where a status byte is due, with no running status
  kBadStatus,      // a status byte no file may hold (0xF1-0xF6, 0xF8-0xFE) (value: the byte)
  kBadData,        // a channel message whose data byte has bit 7 set (value: the byte)
  kLongQuantity,   // a delta time or a length of more than four bytes
  kLengthPastEnd,  // a SysEx or meta event longer than its track (value: its length)
  kTooLong,        // an event past kMaxTick
};

// The largest absolute tick read: 2^39 ticks at the slowest tempo (2^24 us
// a tick) keep the tempo map's sums within 64 bits, and no music comes
// near it (at 480 ticks a quarter and 300 quarters a minute, 7,000 years).
constexpr std::int64_t kMaxTick = std::int64_t{1} << 39;

// The tempo a file is in until its first Set Tempo: 120 a minute.
constexpr std::uint32_t kDefaultTempo = 500'000;

// One event of the merged list. Channel messages keep their status byte
// (kind and channel) and data bytes; Set Tempo, Time Signature and Key
// Signature are meta events of type kTempo, kTimeSignature, kKeySignature.
// Other meta events, SysEx and End of Track are not in the list (the
// file's end is MidiFile::end_tick; track names are MidiFile::track_names).
struct MidiEvent {
  // Meta event types kept, as the file numbers them.
  static constexpr std::uint8_t kTempo = 0x51;
  static constexpr std::uint8_t kTimeSignature = 0x58;
  static constexpr std::uint8_t kKeySignature = 0x59;
  static constexpr std::uint8_t kMeta = 0xFF;  // the status of a meta event

  std::int64_t tick = 0;    // absolute MIDI tick
  std::int64_t micros = 0;  // time from the file's start, to the microsecond nearest
  // A channel message: 0x80-0xEF (kind in the high nibble, channel in the
  // low one). kMeta: a meta event of type meta.
  std::uint8_t status = 0;
  std::uint8_t meta = 0;
  std::uint16_t track = 0;  // its track, counted from 0 in file order
  // A channel message: its one or two data bytes (the second 0 where there
  // is one). Set Tempo: the microseconds a quarter, big-endian, in
  // data[0..2]. Time Signature: numerator, the denominator's power of 2,
  // MIDI clocks a metronome click, 32nd notes a quarter. Key Signature:
  // sharps (negative: flats, as a signed byte), then 1 for minor.
  std::uint8_t data[4] = {};

  bool is_channel() const { return status < 0xF0; }
  int kind() const { return status & 0xF0; }  // smf::kNoteOn and the others
  int channel() const { return status & 0x0F; }
  std::uint32_t tempo() const {
    return std::uint32_t{data[0]} << 16 | std::uint32_t{data[1]} << 8 | data[2];
  }
};

// A tempo in force from tick on (and from micros on).
struct TempoChange {
  std::int64_t tick = 0;
  std::int64_t micros = 0;
  std::uint32_t micros_per_quarter = kDefaultTempo;
  // The time of tick exactly, in microseconds times the division: what
  // later times are counted from, so that no rounding adds up.
  std::uint64_t scaled = 0;
};

struct MidiFile {
  MidiFault fault = MidiFault::kNone;
  std::size_t fault_offset = 0;   // the byte where the fault was found
  std::uint32_t fault_value = 0;  // the number it is about, as MidiFault says
  int format = 0;                 // 0 or 1
  int tracks = 0;                 // track chunks read
  int division = 0;               // ticks a quarter
  std::vector<MidiEvent> events;  // in time order; at one tick, by track, each in its order
  // The tempo map: a change at tick 0 first (kDefaultTempo where the file
  // sets none there), then one at each tick with a Set Tempo in any track,
  // in order; of several at one tick the last in the merged list stands.
  std::vector<TempoChange> tempi;
  std::vector<std::string> track_names;  // each track's first name (meta 03), or empty
  std::int64_t end_tick = 0;             // the latest track's end (End of Track or last event)
  std::int64_t end_micros = 0;

  bool ok() const { return fault == MidiFault::kNone; }
};

// Reads the file of size bytes at data. Formats 0 and 1 are read (format 0
// with several tracks as format 1 is); chunks other than "MTrk" are skipped,
// and so is whatever follows the last track the header counts. A track
// may end without End of Track at its chunk's end. Running status holds
// across meta events and SysEx, as most writers expect. On a fault only
// fault, fault_offset and fault_value are set.
MidiFile read_smf(const std::uint8_t* data, std::size_t size);

inline MidiFile read_smf(const std::vector<std::uint8_t>& bytes) {
  return read_smf(bytes.data(), bytes.size());
}

// The time of tick in microseconds, to the nearest, on the tempo map tempi
// (MidiFile::tempi, never empty) at division ticks a quarter: exact in
// integers, as read_smf times its events.
std::int64_t micros_at(const std::vector<TempoChange>& tempi, int division, std::int64_t tick);

}  // namespace fmquill

#endif  // FMQUILL_MIDI_SMF_READER_H
