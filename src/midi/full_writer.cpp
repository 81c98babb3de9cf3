#include "midi/full_writer.h"

#include "midi/beat.h"
#include "midi/gm.h"
#include "midi/kit.h"
#include "midi/presets.h"
#include "midi/smf.h"

namespace fmquill {

namespace {

using smf::kControlChange;
using smf::kProgramChange;
using smf::put3;

// Status bytes (before the channel is added) by FullEv::Kind; programs
// are written apart, with their bank.
constexpr std::uint8_t kStatus[] = {smf::kNoteOff, kProgramChange, kControlChange, smf::kPitchBend,
                                    smf::kNoteOn};

// RPN 0 (pitch bend sensitivity) = kBendRangeSemitones semitones and 0
// cents, then the null RPN, so that a stray Data Entry changes nothing.
constexpr std::uint8_t kBendRange[][2] = {
    {kControlRpn, 0},           {kControlRpnFine, 0},    {kControlDataEntry, kBendRangeSemitones},
    {kControlDataEntryFine, 0}, {kControlRpn, kNullRpn}, {kControlRpnFine, kNullRpn}};
constexpr std::size_t kBendRangeBytes = sizeof kBendRange / sizeof kBendRange[0] * 4;

// The largest message an event becomes: a program change after its Bank
// Select (three bytes, then a delta of 0 and two bytes).
constexpr std::size_t kMaxEventBytes = 3 + 1 + 2;

// A meta event's bytes at most, its delta and head included.
constexpr std::size_t kMaxMetaBytes = 4 + 3 + sizeof MetaEv::data;

// Writes the meta events from meta on up to MIDI tick tick, each at its
// delta from previous; returns where they end.
std::uint8_t* put_metas_to(std::uint8_t* at, const MetaEv*& meta, const MetaEv* end,
                           std::uint32_t tick, std::uint32_t& previous) {
  for (; meta != end && meta->tick <= tick; ++meta) {
    at = smf::put_delta(at, meta->tick - previous);
    previous = meta->tick;
    at = smf::put_meta(at, meta->type, meta->data, meta->length);
  }
  return at;
}

// The track's body: the bend ranges, then every event at the time clock
// gives its tick (kMapped) or at its tick, the meta events before the
// channel events of their tick.
template <bool kMapped, typename Clock>
std::uint8_t* put_events(std::uint8_t* at, const FullSong& song, bool own_bank,
                         const std::vector<MetaEv>& metas, Clock clock) {
  const std::vector<PatchPreset> presets = patch_presets(song);
  const std::vector<std::uint8_t> keys = kit_keys(song, own_bank);
  const MetaEv* meta = metas.data();
  const MetaEv* const metas_end = meta + metas.size();
  std::uint32_t previous = 0;
  if constexpr (kMapped) at = put_metas_to(at, meta, metas_end, 0, previous);
  for (int c = 0; c < kChannels; ++c) {
    if ((song.melodic_channels >> c & 1) == 0) continue;
    for (const auto& cc : kBendRange) {
      *at++ = 0;
      at = put3(at, kControlChange + c, cc[0], cc[1]);
    }
  }

  std::int32_t chip_tick = -1;
  std::uint32_t tick = 0;
  for (const FullEv& ev : song.events) {
    if constexpr (kMapped) {
      if (ev.tick != chip_tick) {
        chip_tick = ev.tick;
        tick = clock(ev.tick);
        at = put_metas_to(at, meta, metas_end, tick, previous);
      }
    } else {
      tick = static_cast<std::uint32_t>(ev.tick);
    }
    at = smf::put_delta(at, tick - previous);
    previous = tick;
    if (ev.kind != FullEv::kProgram) {
      const bool drum = ev.channel == kDrumChannel;  // a note: its sound's key
      const std::uint8_t a = drum ? keys[static_cast<std::size_t>(ev.arg)] : ev.a;
      at = put3(at, kStatus[ev.kind] + ev.channel, a, ev.b);
      continue;
    }
    const PatchPreset& p = presets[static_cast<std::size_t>(ev.arg)];
    if (own_bank) {
      at = put3(at, kControlChange + ev.channel, kControlBankSelect, p.bank);
      *at++ = 0;
    }
    at[0] = static_cast<std::uint8_t>(kProgramChange + ev.channel);
    at[1] = p.program;
    at += 2;
  }
  return at;
}

}  // namespace

std::vector<std::uint8_t> build_full_midi_file(const FullSong& song, bool own_bank,
                                               const Beat& beat) {
  const std::int32_t last_tick = song.events.empty() ? 0 : song.events.back().tick;
  const TempoMap map(beat);
  const std::uint32_t last = map.midi_tick(last_tick);
  const std::vector<MetaEv> metas = map.meta_events(last_tick);
  // A delta d takes at most 1 + d / 128 bytes, and the deltas add up to
  // the last tick.
  std::vector<std::uint8_t> out(smf::kPreludeBytes + metas.size() * kMaxMetaBytes +
                                kChannels * kBendRangeBytes +
                                song.events.size() * (1 + kMaxEventBytes) + last / 128 + 1 +
                                smf::kEndBytes);
  std::uint8_t* at;
  if (beat.found()) {
    at = smf::put_header(out.data(), map.division());
    at = put_events<true>(at, song, own_bank, metas,
                          [&map](std::int32_t t) { return map.midi_tick(t); });
  } else {
    // Without a beat, one MIDI tick is one player tick, as in the plain file.
    at = smf::put_prelude(out.data());
    at = put_events<false>(at, song, own_bank, metas, [](std::int32_t t) { return t; });
  }
  smf::finish(out, at);
  return out;
}

}  // namespace fmquill
