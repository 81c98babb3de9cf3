/*
 * Plays a file's events through the state of 16 channels and writes down what would be heard.
 * make_score walks the events in file order; channel messages go to Scorer, which updates its
 * ChannelState and appends notes, bends and levels to the Score it holds by reference, while
 * meters and keys are stored directly. A note is appended at its note-on and completed later
 * through the index its key keeps in sounding. finish must come last, since it closes whatever is
 * still open.
 */
#include "midi/score.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "midi/smf.h"
#include "midi/tracks.h"

namespace fmquill {

namespace {

// Controllers read here beyond those the writers send (midi/gm.h).
constexpr std::uint8_t kControlVolume = 7;
constexpr std::uint8_t kControlBankSelectFine = 32;
constexpr std::uint8_t kControlNrpnFine = 98;
constexpr std::uint8_t kControlNrpn = 99;
constexpr std::uint8_t kControlResetAll = 121;
constexpr std::uint8_t kRpnBendRange = 0;  // RPN 0: both bytes 0

// Index 0 is a real note, so the largest size_t stands for none.
constexpr std::size_t kSilent = SIZE_MAX;  // no note sounds on the key

// What a channel of a General MIDI synthesizer holds between events.
struct ChannelState {
  std::uint8_t program = 0;
  std::uint16_t bank = 0;
  // Bank Select only lands here; bank itself changes at the next program change, so notes in
  // between keep the old bank.
  std::uint8_t bank_msb = 0;  // selected, for the next program change
  std::uint8_t bank_lsb = 0;
  // Starts at the null parameter, so a Data Entry sent before any RPN is selected changes nothing.
  std::uint8_t rpn_msb = kNullRpn;
  std::uint8_t rpn_lsb = kNullRpn;
  int range_cents = Score::kDefaultBendRangeCents;
  std::uint16_t bend = kBendCentre;
  std::uint8_t expression = Score::kDefaultExpression;
  // An index, not a pointer, because part.notes may move its elements as it grows.
  std::size_t sounding[kNoteValues];  // the note each key sounds, or kSilent

  ChannelState() { std::fill(sounding, sounding + kNoteValues, kSilent); }
};

class Scorer {
 public:
  Scorer(Score& score, const std::vector<std::string>& track_names) : score_(score) {
    for (const std::string& name : track_names)
      fm_channels_.push_back(fm_channel_of_track_name(name));
  }

  void channel_event(const MidiEvent& ev) {
    const int c = ev.channel();
    ChannelState& s = state_[c];
    ScoreChannel& part = score_.channels[static_cast<std::size_t>(c)];
    const ScoreTime at{ev.tick, ev.micros};
    const std::uint8_t a = ev.data[0];
    const std::uint8_t b = ev.data[1];
    switch (ev.kind()) {
      case smf::kNoteOn:
        // Done before velocity is looked at: it serves both a note-off written as velocity 0 and a
        // key struck again while it sounds, whose index would otherwise be overwritten and its
        // note left without an end.
        end_note(s, part, a, at);
        if (b == 0) break;  // a note-off
        s.sounding[a] = part.notes.size();
        // The end is set to the start for now; end_note or finish replaces it. Program and bank
        // are copied, so later changes do not touch this note.
        part.notes.push_back(ScoreNote{at, at, a, b, s.program, s.bank, true, fm_channel(ev)});
        ++score_.notes;
        break;
      case smf::kNoteOff:
        end_note(s, part, a, at);
        break;
      case smf::kProgramChange:
        s.program = a;
        // Seven bits each: MSB 1 and LSB 2 give bank 130.
        s.bank = static_cast<std::uint16_t>(s.bank_msb << 7 | s.bank_lsb);
        break;
      case smf::kPitchBend:
        // The wheel sends its low seven bits first, so the second data byte is the high part.
        s.bend = static_cast<std::uint16_t>(b << 7 | a);
        add_bend(s, part, at);
        break;
      case smf::kControlChange:
        control(s, part, a, b, at);
        break;
      default:
        break;  // aftertouch
    }
  }

  // Ends every note still sounding at the file's end.
  void finish() {
    for (std::size_t c = 0; c < score_.channels.size(); ++c) {
      for (std::size_t& n : state_[c].sounding) {
        if (n == kSilent) continue;
        ScoreNote& note = score_.channels[c].notes[n];
        note.off = score_.end;
        note.released = false;
        ++score_.unreleased;
        n = kSilent;
      }
    }
  }

 private:
  static void end_note(ChannelState& s, ScoreChannel& part, std::uint8_t key, ScoreTime at) {
    std::size_t& n = s.sounding[key];
    if (n == kSilent) return;
    part.notes[n].off = at;
    n = kSilent;
  }

  static void add_bend(const ChannelState& s, ScoreChannel& part, ScoreTime at) {
    // The range is reached at the full distance from the centre: with 200 cents, a wheel at 12288
    // is 4096 of 8192 up, so 100 cents.
    const double cents = (s.bend - kBendCentre) * static_cast<double>(s.range_cents) / kBendCentre;
    part.bends.push_back(ScoreBend{at, s.bend, cents});
  }

  static void set_expression(ChannelState& s, ScoreChannel& part, std::uint8_t v, ScoreTime at) {
    s.expression = v;
    part.expression.push_back(ScoreLevel{at, v});
  }

  void control(ChannelState& s, ScoreChannel& part, std::uint8_t cc, std::uint8_t v, ScoreTime at) {
    // Data Entry acts on the parameter selected last, and only RPN 0 is followed here; both halves
    // must match, so a half-made selection does not count.
    const bool bend_range = s.rpn_msb == kRpnBendRange && s.rpn_lsb == kRpnBendRange;
    switch (cc) {
      case kControlBankSelect:
        s.bank_msb = v;
        break;
      case kControlBankSelectFine:
        s.bank_lsb = v;
        break;
      case kControlVolume:
        part.volume.push_back(ScoreLevel{at, v});
        break;
      case kControlExpression:
        set_expression(s, part, v, at);
        break;
      case kControlRpn:
        s.rpn_msb = v;
        break;
      case kControlRpnFine:
        s.rpn_lsb = v;
        break;
      case kControlNrpn:
      case kControlNrpnFine:
        // Data Entry now goes to a non-registered parameter, none of ours.
        s.rpn_msb = s.rpn_lsb = kNullRpn;
        break;
      case kControlDataEntry:
      case kControlDataEntryFine: {
        if (!bend_range) break;
        // The coarse byte sets semitones and drops the cents; the fine byte keeps the semitones
        // and replaces the cents. From 200, a coarse 12 gives 1200, and a fine 50 after it gives
        // 1250.
        const int semitones = cc == kControlDataEntry ? v : s.range_cents / 100;
        const int cents = cc == kControlDataEntry ? 0 : v;
        set_range(s, part, semitones * 100 + cents, at);
        break;
      }
      case kControlResetAll:
        // What General MIDI resets: the wheel, Expression and the
        // parameter selected; the bend range stays.
        s.rpn_msb = s.rpn_lsb = kNullRpn;
        // Nothing is listed where the wheel is already centred, so bends holds no entry for a
        // reset that changes nothing.
        if (s.bend != kBendCentre) {
          s.bend = kBendCentre;
          add_bend(s, part, at);
        }
        if (s.expression != kExpressionFull) set_expression(s, part, kExpressionFull, at);
        break;
      default:
        break;
    }
  }

  // A new bend range bends a wheel that is not centred anew.
  static void set_range(ChannelState& s, ScoreChannel& part, int cents, ScoreTime at) {
    // Writers often send the fine byte 0 after the coarse one; that leaves the range as it was and
    // adds no second bend.
    if (cents == s.range_cents) return;
    s.range_cents = cents;
    if (s.bend != kBendCentre) add_bend(s, part, at);
  }

  // The chip channel the track of ev names, or -1.
  std::int8_t fm_channel(const MidiEvent& ev) const {
    // A track number past the list of names gives -1 too.
    return ev.track < fm_channels_.size() ? static_cast<std::int8_t>(fm_channels_[ev.track]) : -1;
  }

  Score& score_;
  ChannelState state_[16];
  std::vector<int> fm_channels_;  // by track
};

}  // namespace

Score make_score(const MidiFile& file) {
  Score score;
  score.division = file.division;
  score.tempi = file.tempi;
  score.end = ScoreTime{file.end_tick, file.end_micros};
  Scorer scorer(score, file.track_names);
  for (const MidiEvent& ev : file.events) {
    if (ev.is_channel()) {
      scorer.channel_event(ev);
      continue;
    }
    const ScoreTime at{ev.tick, ev.micros};
    if (ev.meta == MidiEvent::kTimeSignature) {
      score.meters.push_back(ScoreMeter{at, ev.data[0], ev.data[1]});
    } else if (ev.meta == MidiEvent::kKeySignature) {
      // The sharps byte is signed: 0xFD is -3, three flats.
      score.keys.push_back(ScoreKey{at, static_cast<std::int8_t>(ev.data[0]), ev.data[1] != 0});
    }
  }
  scorer.finish();
  return score;
}

}  // namespace fmquill
