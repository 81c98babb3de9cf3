#include "midi/midi_writer.h"

#include <algorithm>
#include <array>

#include "io/file.h"
#include "midi/gm.h"
#include "midi/smf.h"

namespace fmquill {

namespace {

constexpr std::uint8_t kVelocityOff = 0;

// One event packed for ordering: the tick in the upper half, channel and
// note below. Only the tick takes part in the order.
using Packed = std::uint64_t;

Packed pack(std::int32_t tick, std::int32_t channel, std::int32_t note) {
  return static_cast<Packed>(static_cast<std::uint32_t>(tick)) << 32 |
         static_cast<Packed>(channel & 0x0F) << 8 | static_cast<Packed>(note & 0x7F);
}

std::uint32_t tick_of(Packed p) { return static_cast<std::uint32_t>(p >> 32); }

// Orders events by tick with a stable least-significant-digit radix sort,
// linear in their number; a digit that every event shares costs one
// counting pass and no moving. Capture order leaves the note-ons sorted
// already, which the first check notices.
void sort_by_tick(std::vector<Packed>& events) {
  const auto by_tick = [](Packed a, Packed b) { return tick_of(a) < tick_of(b); };
  if (std::is_sorted(events.begin(), events.end(), by_tick)) return;

  constexpr int kDigitBits = 11;
  constexpr std::uint32_t kBuckets = 1u << kDigitBits;
  std::vector<Packed> scratch(events.size());
  for (int shift = 32; shift < 64; shift += kDigitBits) {
    std::array<std::size_t, kBuckets> count{};
    for (Packed p : events) ++count[(p >> shift) & (kBuckets - 1)];
    if (count[(events.front() >> shift) & (kBuckets - 1)] == events.size()) continue;
    std::size_t sum = 0;
    for (std::size_t& c : count) {
      const std::size_t here = c;
      c = sum;
      sum += here;
    }
    for (Packed p : events) scratch[count[(p >> shift) & (kBuckets - 1)]++] = p;
    events.swap(scratch);
  }
}

using smf::put_vlq;

// The delta time, then the note-on (on) or note-off of p with its own
// status byte (no running status).
std::uint8_t* put_event(std::uint8_t* at, std::uint32_t delta, Packed p, bool on) {
  at = smf::put_delta(at, delta);
  at[0] = static_cast<std::uint8_t>((on ? smf::kNoteOn : smf::kNoteOff) + ((p >> 8) & 0x0F));
  at[1] = static_cast<std::uint8_t>(p & 0x7F);
  at[2] = on ? kPlainVelocity : kVelocityOff;
  return at + 3;
}

// Merges the note-ons (on_at(0) to on_at(count - 1), ordered by tick) with
// the ordered note-offs into track events. At one tick every note-on goes
// before every note-off: a note that ends exactly where the next one on
// its channel starts must not cut the new note short in players that pair
// an off with the latest on.
template <typename OnAt>
std::uint8_t* put_note_events(std::uint8_t* at, std::size_t count, OnAt on_at,
                              const std::vector<Packed>& offs) {
  std::uint32_t previous = 0;
  const Packed* off = offs.data();
  const Packed* const end = off + offs.size();
  const auto put_offs_before = [&](std::uint32_t tick) {
    for (; off != end && tick_of(*off) < tick; ++off) {
      at = put_event(at, tick_of(*off) - previous, *off, false);
      previous = tick_of(*off);
    }
  };
  for (std::size_t i = 0; i < count; ++i) {
    const Packed on = on_at(i);
    put_offs_before(tick_of(on));
    at = put_event(at, tick_of(on) - previous, on, true);
    previous = tick_of(on);
  }
  put_offs_before(UINT32_MAX);  // every tick is below it
  return at;
}

// Writes, at delta 0, the program change of every channel with notes,
// chosen from the median of its notes; returns where they end.
std::uint8_t* put_programs(std::uint8_t* at, const std::array<NoteHistogram, kChannels>& histogram,
                           const std::array<std::uint32_t, kChannels>& used) {
  for (int c = 0; c < kChannels; ++c) {
    if (used[c] == 0) continue;
    at[0] = 0x00;  // delta
    at[1] = static_cast<std::uint8_t>(smf::kProgramChange + c);
    at[2] = program_for_median(median_note(histogram[c], used[c]));
    at += 3;
  }
  return at;
}

// The head of the file: the prelude and at most nine program changes.
constexpr std::size_t kMostHeadBytes = smf::kPreludeBytes + 3 * kChannels;

}  // namespace

void write_vlq(std::vector<std::uint8_t>& bytes, std::int32_t value) {
  std::uint8_t buf[5];
  bytes.insert(bytes.end(), buf, put_vlq(buf, static_cast<std::uint32_t>(value)));
}

std::vector<std::uint8_t> build_midi_file(const std::vector<NoteEv>& notes) {
  // Programs: the median of a channel's note numbers, each note counted
  // once whatever its length; for an even count the upper middle value.
  // A histogram finds it without sorting.
  std::array<NoteHistogram, kChannels> histogram{};
  std::array<std::uint32_t, kChannels> used{};
  // The events, in two ordered runs, from one pass over the notes with
  // the histogram. Capture order has the note-ons in order already; then
  // they are read from the notes as they stand, and mostly the note-offs
  // too, which then need no sorting.
  std::vector<Packed> offs;
  offs.reserve(notes.size());
  bool ons_in_order = true, offs_in_order = true;
  std::int32_t last_on = 0;
  std::uint32_t last_off = 0;
  for (const NoteEv& n : notes) {
    ++histogram[n.channel][n.note];
    ++used[n.channel];
    ons_in_order &= n.on_tick >= last_on;
    last_on = n.on_tick;
    offs.push_back(pack(n.off_tick, n.channel, n.note));
    offs_in_order &= tick_of(offs.back()) >= last_off;
    last_off = tick_of(offs.back());
  }
  std::vector<Packed> ons;
  if (!ons_in_order) {
    ons.reserve(notes.size());
    for (const NoteEv& n : notes) ons.push_back(pack(n.on_tick, n.channel, n.note));
    sort_by_tick(ons);
  }
  if (!offs_in_order) sort_by_tick(offs);

  // Room for everything: the fixed parts, four bytes an event with a
  // one-byte delta, and one more byte for every 128 ticks of the song,
  // which covers all longer deltas (a delta d takes at most 1 + d / 128
  // bytes, and the deltas add up to the last tick).
  const std::uint32_t last_tick = offs.empty() ? 0 : tick_of(offs.back());
  std::vector<std::uint8_t> out(smf::kPreludeBytes + 3 * kChannels + 8 * notes.size() +
                                last_tick / 128 + 1 + smf::kEndBytes);
  std::uint8_t* at = out.data();

  at = smf::put_prelude(at);

  at = put_programs(at, histogram, used);

  if (ons_in_order) {
    at = put_note_events(
        at, notes.size(),
        [&notes](std::size_t i) { return pack(notes[i].on_tick, notes[i].channel, notes[i].note); },
        offs);
  } else {
    at = put_note_events(
        at, ons.size(), [&ons](std::size_t i) { return ons[i]; }, offs);
  }

  smf::finish(out, at);
  return out;
}

// The file comes to about 3.6 times the song's bytes on the densest
// songs (a note on every channel every tick), to 0.5-1.3 times on real
// ones: reserving four times the song spares the growing's copies in all
// of them. Past 16 MiB a file grows as a vector does, so that no large
// input reserves more than it needs.
PlainFileWriter::PlainFileWriter(std::size_t song_bytes) {
  constexpr std::size_t kMostReserved = std::size_t{16} << 20;
  bytes_.reserve(kMostHeadBytes + std::min(4 * song_bytes, kMostReserved) + smf::kEndBytes);
  // The programs come from every note of the song, so the head is written
  // last, into room kept for all nine channels.
  bytes_.resize(kMostHeadBytes);
}

void PlainFileWriter::notes_at(std::int32_t t, const NoteMark* starts, int start_count,
                               const NoteMark* ends, int end_count) {
  // The tick's events are put together here, then appended at once: a
  // vector can only grow by appending (or by filling with zeros what is
  // then written anyway). At most nine starts and nine ends, three bytes
  // each, the first after a delta of at most five bytes (any 32 bits),
  // the others after a delta of 0.
  std::uint8_t events[2 * kChannels * 3 + 5 + 2 * kChannels - 1];
  std::uint8_t* at = events;
  std::uint32_t delta = static_cast<std::uint32_t>(t - last_tick_);
  last_tick_ = t;
  // At one tick every note-on goes before every note-off, as in
  // build_midi_file.
  for (int i = 0; i < start_count; ++i) {
    const NoteMark& m = starts[i];
    ++histogram_[m.channel][m.note];
    ++used_[m.channel];
    at = smf::put3(smf::put_delta(at, delta), smf::kNoteOn + m.channel, m.note, kPlainVelocity);
    delta = 0;
  }
  for (int i = 0; i < end_count; ++i) {
    const NoteMark& m = ends[i];
    at = smf::put3(smf::put_delta(at, delta), smf::kNoteOff + m.channel, m.note, kVelocityOff);
    delta = 0;
  }
  notes_ += static_cast<std::uint32_t>(start_count);
  bytes_.insert(bytes_.end(), events, at);
}

std::vector<std::uint8_t> PlainFileWriter::file() {
  std::vector<std::uint8_t> out = std::move(bytes_);
  int used_channels = 0;
  for (std::uint32_t u : used_) used_channels += u != 0 ? 1 : 0;
  // The room of the channels without notes goes: a song on fewer than
  // nine channels moves its events down once, by three bytes a channel.
  const std::size_t unused_room = 3 * static_cast<std::size_t>(kChannels - used_channels);
  if (unused_room != 0) {
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(unused_room));
  }
  const std::size_t events_end = out.size();
  out.resize(events_end + smf::kEndBytes);
  put_programs(smf::put_prelude(out.data()), histogram_, used_);
  smf::finish(out, out.data() + events_end);
  return out;
}

bool write_midi_file(const std::string& path, const std::vector<NoteEv>& notes) {
  return write_file(path, build_midi_file(notes));
}

}  // namespace fmquill
