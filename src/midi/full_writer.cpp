#include "midi/full_writer.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "midi/gm.h"
#include "midi/smf.h"
#include "midi/tempo.h"

namespace fmquill {

namespace {

using smf::kControlChange;
using smf::kProgramChange;

constexpr std::uint8_t kMetaText = 0x01;
constexpr std::uint8_t kMetaTrackName = 0x03;
constexpr std::uint8_t kMetaKeySignature = 0x59;
constexpr int kMidiChannels = 16;

// Status bytes (before the channel is added) by FullEv::Kind; programs
// are written by the tracks themselves.
constexpr std::uint8_t kStatus[] = {smf::kNoteOff, kProgramChange, kControlChange, smf::kPitchBend,
                                    smf::kNoteOn};

// RPN 0 (pitch bend sensitivity) = kBendRangeSemitones semitones and 0
// cents, then the null RPN, so that a stray Data Entry changes nothing.
constexpr std::uint8_t kBendRange[][2] = {
    {kControlRpn, 0},           {kControlRpnFine, 0},    {kControlDataEntry, kBendRangeSemitones},
    {kControlDataEntryFine, 0}, {kControlRpn, kNullRpn}, {kControlRpnFine, kNullRpn}};

// The most bytes one event of the song becomes: a note-on after its
// program (a Bank Select first) and the bend and Expression its channel
// needs, each with its delta, the note-on's at most four bytes long.
constexpr std::size_t kMaxEventBytes = (1 + 3) + (1 + 2) + (1 + 3) + (1 + 3) + (4 + 3);

// One track's events as they are written, and the MIDI tick of its last.
// Room is made an event at a time, ahead, so that writing a message is a
// few stores. The buffer is a plain array rather than a vector, whose
// growing would first fill with zeros what is then written over: on
// dense-20k's 540,000 events, 7 M instructions of filling and copying,
// where the array made big enough at the start for most tracks costs
// nothing but the final copy into the file.
struct TrackBytes {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;  // of bytes
  std::size_t used = 0;
  std::uint32_t tick = 0;

  // Room for at least room more bytes, growing to twice as many at least.
  void reserve(std::size_t room) {
    if (used + room <= size) return;
    const std::size_t grown = std::max(2 * size, used + room);
    std::unique_ptr<std::uint8_t[]> more(new std::uint8_t[grown]);
    std::copy(bytes.get(), bytes.get() + used, more.get());
    bytes = std::move(more);
    size = grown;
  }
  void make_room() { reserve(kMaxEventBytes); }
  void append(const std::vector<std::uint8_t>& b) {
    reserve(b.size());
    used =
        static_cast<std::size_t>(std::copy(b.begin(), b.end(), bytes.get() + used) - bytes.get());
  }
  // The start of the buffer is read once, before the stores: a store of
  // a byte may alias anything, the buffer's own pointer included, and the
  // compiler would read it again after each.
  void put(std::uint32_t at, int status, int a) {
    std::uint8_t* const start = bytes.get();
    std::uint8_t* end = smf::put_delta(start + used, at - tick);
    end[0] = static_cast<std::uint8_t>(status);
    end[1] = static_cast<std::uint8_t>(a);
    used = static_cast<std::size_t>(end + 2 - start);
    tick = at;
  }
  void put(std::uint32_t at, int status, int a, int b) {
    std::uint8_t* const start = bytes.get();
    std::uint8_t* end = smf::put_delta(start + used, at - tick);
    end[0] = static_cast<std::uint8_t>(status);
    end[1] = static_cast<std::uint8_t>(a);
    end[2] = static_cast<std::uint8_t>(b);
    used = static_cast<std::size_t>(end + 3 - start);
    tick = at;
  }
};

// What a MIDI channel, or a chip channel's events, last set.
struct ChannelState {
  int patch = -1;
  int bend = kBendCentre;
  int expression = kExpressionFull;
};

// The conductor track: the song's name and source, its key, its tempi
// and meters up to player tick last_tick.
std::vector<std::uint8_t> conductor(const Plan& plan, const SongTitle& title,
                                    std::int32_t last_tick, std::uint32_t& tick) {
  std::vector<std::uint8_t> body;
  if (!title.name.empty()) smf::append_text(body, 0, kMetaTrackName, title.name);
  std::string credit = "fmquill " FMQUILL_VERSION;
  if (!title.source.empty()) credit = title.source + ", converted by " + credit;
  smf::append_text(body, 0, kMetaText, credit);
  if (plan.key.found) {
    const std::uint8_t key[2] = {static_cast<std::uint8_t>(plan.key.sharps),
                                 std::uint8_t{plan.key.minor}};
    body.push_back(0);
    body.resize(body.size() + 3 + sizeof key);
    smf::put_meta(body.data() + body.size() - 3 - sizeof key, kMetaKeySignature, key, sizeof key);
  }
  tick = 0;
  for (const MetaEv& m : plan.tempo.meta_events(last_tick)) {
    const std::size_t at = body.size();
    body.resize(at + 5 + 3 + sizeof m.data);
    std::uint8_t* end = smf::put_delta(body.data() + at, m.tick - tick);
    end = smf::put_meta(end, m.type, m.data, m.length);
    body.resize(static_cast<std::size_t>(end - body.data()));
    tick = m.tick;
  }
  return body;
}

}  // namespace

std::vector<std::uint8_t> build_full_midi_file(const FullSong& song, const Plan& plan,
                                               const SongTitle& title) {
  const TempoMap& tempo = plan.tempo;
  const std::vector<Track>& layout = plan.tracks.tracks;
  // Where the file ends, every track alike: the song's last tick, its
  // closing silence too (where the game starts the song again), not only
  // its last event.
  const std::int32_t last_event = song.events.empty() ? 0 : song.events.back().tick;
  const std::int32_t last_tick = std::max(last_event, static_cast<std::int32_t>(song.ticks));
  const std::uint32_t end = tempo.midi_tick(last_tick);

  std::vector<TrackBytes> tracks(layout.size());
  for (std::size_t k = 0; k < layout.size(); ++k) {
    const Track& t = layout[k];
    std::vector<std::uint8_t> name;
    smf::append_text(name, 0, kMetaTrackName, t.name);
    // Most events take four bytes (a one-byte delta and a three-byte
    // message); a note-on that restores what another track changed, or a
    // long delta, takes more, and then the buffer grows.
    tracks[k].reserve(name.size() + (std::size(kBendRange) + 1) * 4 + 4 * std::size_t{t.events} +
                      kMaxEventBytes);
    tracks[k].append(name);
    if (t.patch < 0) {
      if (plan.kit_program >= 0) tracks[k].put(0, kProgramChange + kDrumChannel, plan.kit_program);
      continue;
    }
    for (const auto& cc : kBendRange) tracks[k].put(0, kControlChange + t.channel, cc[0], cc[1]);
  }

  ChannelState midi[kMidiChannels];
  ChannelState chip[kChannels];
  std::int32_t chip_tick = -1;
  std::uint32_t tick = 0;
  // The arrays the loop reads, held in locals: the bytes it stores could
  // alias the vectors' own pointers, which would be read again after
  // every store (dense-20k: 9 M instructions).
  const FullEv* const events = song.events.data();
  const std::size_t count = song.events.size();
  const std::uint32_t* const track_of = plan.tracks.of_event.data();
  const Track* const track_at = layout.data();
  TrackBytes* const bytes_at = tracks.data();
  const bool moves_ticks = tempo.moves_ticks();
  for (std::size_t i = 0; i < count; ++i) {
    const FullEv& ev = events[i];
    if (ev.tick != chip_tick) {
      chip_tick = ev.tick;
      tick = moves_ticks ? tempo.midi_tick(ev.tick) : static_cast<std::uint32_t>(ev.tick);
    }
    const Track& t = track_at[track_of[i]];
    TrackBytes& out = bytes_at[track_of[i]];
    out.make_room();
    if (ev.channel == kDrumChannel) {  // a note: its sound's key
      out.put(tick, kStatus[ev.kind] + kDrumChannel,
              plan.drum_keys[static_cast<std::size_t>(ev.arg)], ev.b);
      continue;
    }
    const int m = t.channel;
    ChannelState& on_chip = chip[ev.channel];
    ChannelState& now = midi[m];
    switch (ev.kind) {
      case FullEv::kProgram:
        continue;  // the track's own, before its notes
      // A bend or Expression the MIDI channel already stands at (another
      // track's, on the chip channel's other patch, left it there) says
      // nothing: it is not written again.
      case FullEv::kBend:
        on_chip.bend = ev.b << 7 | ev.a;
        if (now.bend == on_chip.bend) continue;
        now.bend = on_chip.bend;
        break;
      case FullEv::kControl:
        if (ev.a == kControlExpression) {
          on_chip.expression = ev.b;
          if (now.expression == ev.b) continue;
          now.expression = ev.b;
        }
        break;
      case FullEv::kNoteOn:
        if (now.patch != t.patch) {
          const PatchPreset& p = plan.presets[static_cast<std::size_t>(t.patch)];
          if (plan.own_bank) out.put(tick, kControlChange + m, kControlBankSelect, p.bank);
          out.put(tick, kProgramChange + m, p.program);
          now.patch = t.patch;
        }
        if (now.bend != on_chip.bend) {
          out.put(tick, smf::kPitchBend + m, on_chip.bend & 0x7F, on_chip.bend >> 7);
          now.bend = on_chip.bend;
        }
        if (now.expression != on_chip.expression) {
          out.put(tick, kControlChange + m, kControlExpression, on_chip.expression);
          now.expression = on_chip.expression;
        }
        break;
      default:
        break;
    }
    out.put(tick, kStatus[ev.kind] + m, ev.a, ev.b);
  }

  std::uint32_t conductor_tick = 0;
  const std::vector<std::uint8_t> first = conductor(plan, title, last_tick, conductor_tick);
  std::vector<std::uint8_t> out;
  std::size_t size = 14 + 12 + first.size();
  for (const TrackBytes& t : tracks) size += 12 + t.used;
  out.reserve(size + 5 * (tracks.size() + 1));
  smf::append_tracks_header(out, static_cast<std::uint16_t>(tracks.size() + 1), tempo.division());
  smf::append_track(out, first.data(), first.size(), end - conductor_tick);
  // Each track's bytes go as soon as they are copied, so that the file
  // and all the tracks are held at once only at the start.
  for (TrackBytes& t : tracks) {
    smf::append_track(out, t.bytes.get(), t.used, end - t.tick);
    t.bytes.reset();
  }
  return out;
}

}  // namespace fmquill
