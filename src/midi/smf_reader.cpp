/*
 * Reads a Standard MIDI File from memory into one list of timed events, or returns a MidiFile that
 * holds only a fault and where it lies. read_smf checks the header, then walks the chunks and
 * gives each track to a TrackReader, which appends its events with ticks counted from the track's
 * start. Once all tracks are in, merge_tracks puts the list in tick order, and only then can
 * time_events turn ticks into microseconds, since a tempo in one track governs the others. Each
 * length is checked against the bytes left before it is used.
 */
#include "midi/smf_reader.h"

#include <algorithm>
#include <iterator>

#include "midi/smf.h"

namespace fmquill {

namespace {

constexpr std::size_t kChunkHeadBytes = 8;  // four letters, a 32-bit length
constexpr std::uint32_t kHeaderLength = 6;  // format, tracks, division
constexpr std::uint8_t kMetaTrackName = 0x03;
constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
constexpr std::uint8_t kSysEx = 0xF0;
constexpr std::uint8_t kSysExContinued = 0xF7;  // also an escape for any bytes
constexpr int kMaxQuantityBytes = 4;

std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Compares the four letters without the terminating zero; p must have four bytes to read.
bool is(const std::uint8_t* p, const char (&tag)[5]) { return std::equal(tag, tag + 4, p); }

// A track chunk's events, appended to the file's list, read from the bytes
// [pos, end) of data. Returns false, with the fault set in file, where it
// cannot be read.
class TrackReader {
 public:
  TrackReader(const std::uint8_t* data, std::size_t pos, std::size_t end, MidiFile& file)
      : data_(data), pos_(pos), end_(end), file_(file) {}

  // Appends as it goes, so after a failure the file holds part of a track; read_smf then drops it
  // and passes on the fault alone.
  bool read(std::uint16_t track) {
    // The pointer stays good for the whole track, since no other name is added until the next one
    // is read.
    std::string* name = &file_.track_names.emplace_back();
    bool named = false;
    std::int64_t tick = 0;
    std::uint8_t running = 0;
    while (pos_ < end_) {
      // Kept so that a fault about the time points at the delta, not at the event after it.
      const std::size_t delta_at = pos_;
      std::uint32_t delta = 0;
      if (!quantity(delta)) return false;
      tick += delta;
      if (tick > kMaxTick) return fail(MidiFault::kTooLong, delta_at);
      // A delta must have an event behind it; a track that ends right after one is cut short.
      if (pos_ == end_) return fail(MidiFault::kTruncated, pos_);
      const std::size_t at = pos_;
      std::uint8_t status = data_[pos_];
      // A byte below 0x80 is data, so the event repeats the last channel status. It is not
      // consumed here, as it is already the first data byte: 90 3C 40 followed by 00 3E 40 is two
      // note-ons.
      if (status < 0x80) {
        if (running == 0) return fail(MidiFault::kNoStatus, at);
        status = running;
      } else {
        ++pos_;
      }
      if (status < 0xF0) {
        // Only channel messages set this; a SysEx or meta event in between leaves it as it was.
        running = status;
        const int kind = status & 0xF0;
        // Program change and channel pressure carry one data byte, the other channel messages two.
        const std::size_t length = kind == smf::kProgramChange || kind == kChannelPressure ? 1 : 2;
        if (end_ - pos_ < length) return fail(MidiFault::kTruncated, end_);
        MidiEvent& ev = file_.events.emplace_back();
        ev.tick = tick;
        ev.status = status;
        ev.track = track;
        for (std::size_t i = 0; i < length; ++i) {
          const std::uint8_t b = data_[pos_ + i];
          // A set top bit marks a status byte, so the message broke off before its data was
          // complete.
          if (b >= 0x80) return fail(MidiFault::kBadData, pos_ + i, b);
          ev.data[i] = b;
        }
        pos_ += length;
      } else if (status == kSysEx || status == kSysExContinued) {
        std::uint32_t length = 0;
        if (!quantity(length)) return false;
        // Compared with what is left rather than added to pos_, so a huge length cannot wrap
        // round.
        if (length > end_ - pos_) return fail(MidiFault::kLengthPastEnd, at, length);
        pos_ += length;
      } else if (status == MidiEvent::kMeta) {
        if (pos_ == end_) return fail(MidiFault::kTruncated, pos_);
        const std::uint8_t type = data_[pos_++];
        std::uint32_t length = 0;
        if (!quantity(length)) return false;
        if (length > end_ - pos_) return fail(MidiFault::kLengthPastEnd, at, length);
        const std::uint8_t* body = data_ + pos_;
        pos_ += length;
        // Its delta is already in tick, so silence before End of Track counts towards the file's
        // end.
        if (type == kMetaEndOfTrack) break;  // what may follow it is no event
        // The first name stands; later ones in the same track are passed over.
        if (type == kMetaTrackName && !named) {
          name->assign(body, body + length);
          named = true;
        }
        keep_meta(type, body, length, tick, track);
      } else {
        return fail(MidiFault::kBadStatus, at, status);
      }
    }
    // Tracks play side by side, so the file ends with its longest one.
    file_.end_tick = std::max(file_.end_tick, tick);
    return true;
  }

 private:
  static constexpr int kChannelPressure = 0xD0;

  // Keeps the meta events the score reads, where their lengths are as the
  // format has them; any other is skipped, as a reader is to skip what it
  // does not know.
  void keep_meta(std::uint8_t type, const std::uint8_t* body, std::uint32_t length,
                 std::int64_t tick, std::uint16_t track) {
    // 0 marks a type that is not kept, which works because none of the kept ones has an empty
    // body.
    const std::uint32_t wanted = type == MidiEvent::kTempo           ? 3
                                 : type == MidiEvent::kTimeSignature ? 4
                                 : type == MidiEvent::kKeySignature  ? 2
                                                                     : 0;
    if (wanted == 0 || length != wanted) return;
    MidiEvent& ev = file_.events.emplace_back();
    ev.tick = tick;
    ev.status = MidiEvent::kMeta;
    ev.meta = type;
    ev.track = track;
    std::copy(body, body + length, ev.data);
  }

  // A variable-length quantity: 7 bits a byte, most significant first, bit
  // 7 set on all but the last, four bytes at most.
  bool quantity(std::uint32_t& v) {
    const std::size_t at = pos_;
    v = 0;
    // Four bytes reach 2^28 - 1; a fourth byte with its top bit still set is a fault, reported at
    // the first byte.
    for (int i = 0; i < kMaxQuantityBytes; ++i) {
      if (pos_ == end_) return fail(MidiFault::kTruncated, pos_);
      const std::uint8_t b = data_[pos_++];
      v = v << 7 | (b & 0x7Fu);
      if (b < 0x80) return true;
    }
    return fail(MidiFault::kLongQuantity, at);
  }

  // Returns false so that callers can set the fault and leave in one statement.
  bool fail(MidiFault fault, std::size_t offset, std::uint32_t value = 0) {
    file_.fault = fault;
    file_.fault_offset = offset;
    file_.fault_value = value;
    return false;
  }

  const std::uint8_t* data_;
  std::size_t pos_;
  const std::size_t end_;
  MidiFile& file_;
};

// Starts from a new MidiFile, so no events of a half-read file go along with the fault.
MidiFile refused(MidiFault fault, std::size_t offset, std::uint32_t value = 0) {
  MidiFile file;
  file.fault = fault;
  file.fault_offset = offset;
  file.fault_value = value;
  return file;
}

// Merges the tracks' runs of events (each in tick order, starting at
// runs[i]) into one list in tick order, stably: pairs of neighbouring runs
// at a time, so that n events of k tracks cost n log k.
void merge_tracks(std::vector<MidiEvent>& events, std::vector<std::size_t> runs) {
  // Compares ticks alone: with a stable merge, events at one tick keep track order, and within a
  // track their file order.
  const auto by_tick = [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; };
  if (std::is_sorted(events.begin(), events.end(), by_tick)) return;
  // Each run ends where the next begins, so the list's end is added to close the last one; two
  // entries left then mean a single run.
  runs.push_back(events.size());
  while (runs.size() > 2) {
    std::vector<std::size_t> merged;
    std::size_t i = 0;
    // With runs at 0, 5 and 9 and the end at 12, the first pass merges 0-5 with 5-9 and leaves 0,
    // 9, 12; the second merges those into 0, 12.
    for (; i + 2 < runs.size(); i += 2) {
      merged.push_back(runs[i]);
      const auto begin = events.begin();
      std::inplace_merge(begin + static_cast<std::ptrdiff_t>(runs[i]),
                         begin + static_cast<std::ptrdiff_t>(runs[i + 1]),
                         begin + static_cast<std::ptrdiff_t>(runs[i + 2]), by_tick);
    }
    // Carries over an unpaired run, if there is one, and the end marker.
    for (; i < runs.size(); ++i) merged.push_back(runs[i]);
    runs.swap(merged);
  }
}

// Rounds to the nearest by adding half the divisor: 500000 at division 96 is 5208.33, which gives
// 5208.
std::int64_t rounded(std::uint64_t scaled, int division) {
  const auto d = static_cast<std::uint64_t>(division);
  return static_cast<std::int64_t>((scaled + d / 2) / d);
}

// The time in microseconds times the division, kept undivided so that rounding happens once per
// result and does not add up over many tempo changes. tick must not lie before from.tick, or the
// unsigned difference wraps.
std::uint64_t scaled_at(const TempoChange& from, std::int64_t tick) {
  return from.scaled + static_cast<std::uint64_t>(tick - from.tick) * from.micros_per_quarter;
}

// Times every event from the tempo map, which is made on the way: a Set
// Tempo of any track changes the time of all that follow it.
void time_events(MidiFile& file) {
  // One default entry, so there is a tempo in force before the first Set Tempo and back() has
  // something to return.
  file.tempi.assign(1, TempoChange{});
  for (MidiEvent& ev : file.events) {
    TempoChange& now = file.tempi.back();
    // A Set Tempo is itself timed under the tempo before it; the new one counts from its tick on.
    const std::uint64_t scaled = scaled_at(now, ev.tick);
    ev.micros = rounded(scaled, file.division);
    if (ev.status != MidiEvent::kMeta || ev.meta != MidiEvent::kTempo) continue;
    // Several tempos at one tick keep one entry, and the last wins. No time has passed under the
    // earlier one, so scaled stays right.
    if (now.tick == ev.tick) {
      now.micros_per_quarter = ev.tempo();
    } else {
      // This may move the entries and leave now dangling; the next round takes it afresh.
      file.tempi.push_back(TempoChange{ev.tick, ev.micros, ev.tempo(), scaled});
    }
  }
  file.end_micros = micros_at(file.tempi, file.division, file.end_tick);
}

}  // namespace

MidiFile read_smf(const std::uint8_t* data, std::size_t size) {
  static constexpr char kMagic[] = "MThd";
  if (size == 0) return refused(MidiFault::kEmpty, 0);
  // Compares only the bytes there are, so a file cut off inside the four letters is reported as
  // truncated by the next check, not as something other than MIDI.
  if (!std::equal(data, data + std::min<std::size_t>(size, 4), kMagic))
    return refused(MidiFault::kNotMidi, 0);
  if (size < kChunkHeadBytes) return refused(MidiFault::kTruncated, size);
  const std::uint32_t header_length = be32(data + 4);
  if (header_length < kHeaderLength) return refused(MidiFault::kShortHeader, 4, header_length);
  // size is at least kChunkHeadBytes by now, so the subtraction cannot wrap. The fields read below
  // lie within the six bytes just checked.
  if (header_length > size - kChunkHeadBytes) return refused(MidiFault::kTruncated, size);
  const std::uint32_t format = be16(data + 8);
  const std::uint32_t track_count = be16(data + 10);
  const std::uint32_t division = be16(data + 12);
  if (format == 2) return refused(MidiFault::kFormat2, 8);
  if (format > 2) return refused(MidiFault::kUnknownFormat, 8, format);
  if (track_count == 0) return refused(MidiFault::kNoTracks, 10);
  // With the top bit set the division counts frames of time code, not ticks a quarter, and a tempo
  // map could not time it.
  if (division & 0x8000) return refused(MidiFault::kSmpte, 12);
  // The times are divided by it later.
  if (division == 0) return refused(MidiFault::kZeroDivision, 12);

  MidiFile file;
  file.format = static_cast<int>(format);
  file.division = static_cast<int>(division);
  std::vector<std::size_t> runs;
  // Uses the length the header states, so a header longer than six bytes has its extra bytes
  // skipped.
  std::size_t pos = kChunkHeadBytes + header_length;
  // Counts only MTrk chunks: others are stepped over, and whatever follows the last announced
  // track is not read.
  while (static_cast<std::uint32_t>(file.tracks) < track_count) {
    if (size - pos < kChunkHeadBytes) return refused(MidiFault::kTruncated, size);
    const bool track = is(data + pos, "MTrk");
    const std::uint32_t length = be32(data + pos + 4);
    if (length > size - pos - kChunkHeadBytes) {
      return track ? refused(MidiFault::kTrackPastEnd, pos, length)
                   : refused(MidiFault::kTruncated, size);
    }
    const std::size_t body = pos + kChunkHeadBytes;
    pos = body + length;
    if (!track) continue;
    // Taken before the track is read, so it is where its events start; a track without events
    // gives an empty run, which merges harmlessly.
    runs.push_back(file.events.size());
    TrackReader reader(data, body, pos, file);
    if (!reader.read(static_cast<std::uint16_t>(file.tracks))) {
      return refused(file.fault, file.fault_offset, file.fault_value);
    }
    ++file.tracks;
  }
  merge_tracks(file.events, std::move(runs));
  time_events(file);
  return file;
}

std::int64_t micros_at(const std::vector<TempoChange>& tempi, int division, std::int64_t tick) {
  // Finds the first change after tick, so the entry before it is in force, including one exactly
  // at tick. tempi must hold at least one entry.
  const auto after =
      std::upper_bound(tempi.begin(), tempi.end(), tick,
                       [](std::int64_t t, const TempoChange& change) { return t < change.tick; });
  const TempoChange& from = after == tempi.begin() ? tempi.front() : *std::prev(after);
  // A tick before the first entry is raised to that entry's tick, which keeps the difference in
  // scaled_at from going negative.
  return rounded(scaled_at(from, std::max(tick, from.tick)), division);
}

}  // namespace fmquill
