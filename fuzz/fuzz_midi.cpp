// libFuzzer target: arbitrary bytes as a MIDI file, read into its events
// and made a score, in memory. Any crash, sanitizer report, hang or leak
// is a finding; so is a refusal without its text or with a place outside
// the bytes, a list out of time order or timed other than its tempo map
// says, a score whose notes do not add up, end before they start or
// after the file, and an arrangement for the RIX player that the song
// writer refuses, runs past the player's tick cap or loses count of a
// note.
#include <cstdint>
#include <cstdlib>

#include "convert/lines.h"
#include "midi/score.h"
#include "midi/smf_reader.h"
#include "rix/arrange.h"
#include "rix/song_writer.h"

namespace {

using fmquill::MidiEvent;
using fmquill::MidiFile;

void check_refusal(const MidiFile& f, std::size_t size) {
  if (fmquill::midi_fault_text(f).empty() || f.fault_offset > size) std::abort();
  if (!f.events.empty() || !f.tempi.empty() || f.tracks != 0) std::abort();
}

void check_file(const MidiFile& f) {
  if (f.format < 0 || f.format > 1 || f.division < 1 || f.division >= 0x8000) std::abort();
  if (f.tracks < 1 || f.track_names.size() != static_cast<std::size_t>(f.tracks)) std::abort();
  if (f.tempi.empty() || f.tempi.front().tick != 0 || f.tempi.front().micros != 0) std::abort();
  for (std::size_t i = 1; i < f.tempi.size(); ++i) {
    if (f.tempi[i].tick <= f.tempi[i - 1].tick || f.tempi[i].micros < f.tempi[i - 1].micros)
      std::abort();
  }
  const MidiEvent* last = nullptr;
  for (const MidiEvent& e : f.events) {
    if (e.tick < 0 || e.tick > f.end_tick || e.track >= f.tracks) std::abort();
    if (last != nullptr) {
      if (e.tick < last->tick || e.micros < last->micros) std::abort();
      if (e.tick == last->tick && e.track < last->track) std::abort();  // the tracks' order
    }
    if (e.micros != fmquill::micros_at(f.tempi, f.division, e.tick)) std::abort();
    if (e.is_channel() ? e.status < 0x80 || e.data[0] > 0x7F || e.data[1] > 0x7F
                       : e.status != MidiEvent::kMeta)
      std::abort();
    last = &e;
  }
  if (f.end_micros != fmquill::micros_at(f.tempi, f.division, f.end_tick)) std::abort();
}

// The widest bend range Data Entry can set: 127 semitones and 127 cents.
constexpr double kMaxRange = 127 * 100 + 127;

void check_score(const MidiFile& f, const fmquill::Score& s) {
  std::uint64_t notes = 0, unreleased = 0;
  for (const fmquill::ScoreChannel& c : s.channels) {
    notes += c.notes.size();
    for (const fmquill::ScoreNote& n : c.notes) {
      if (n.on.tick > n.off.tick || n.on.micros > n.off.micros || n.off.tick > f.end_tick)
        std::abort();
      if (n.velocity < 1 || n.velocity > 127 || n.key > 127 || n.program > 127) std::abort();
      if (!n.released) {
        ++unreleased;
        if (!(n.off == s.end)) std::abort();
      }
    }
    for (const fmquill::ScoreBend& b : c.bends) {
      if (b.value > 16383 || b.cents < -kMaxRange || b.cents > kMaxRange) std::abort();
    }
  }
  if (notes != s.notes || unreleased != s.unreleased || s.tempi.size() != f.tempi.size())
    std::abort();
}

// The arrangement of any score is a song the writer takes, within the
// player's tick cap, every note and hit written or counted as left out.
void check_arrangement(const fmquill::Score& s) {
  const fmquill::Arrangement a = fmquill::arrange_score(s, nullptr);
  if (a.too_many_patches) return;
  if (fmquill::rix_song_fault(a.song) != fmquill::RixFault::kNone) std::abort();
  if (a.song.end_units() > fmquill::rix_units_of_ticks(fmquill::kMaxTicks)) std::abort();
  if (a.notes + a.cut + a.drums_dropped != s.notes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MidiFile f = fmquill::read_smf(data, size);
  if (!f.ok()) {
    check_refusal(f, size);
    return 0;
  }
  check_file(f);
  const fmquill::Score score = fmquill::make_score(f);
  check_score(f, score);
  check_arrangement(score);
  return 0;
}
