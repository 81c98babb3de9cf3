#include "capture/play.h"

#include <adplug/fprovide.h>
#include <adplug/rix.h>
#include <libbinio/binstr.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "capture/full_capture.h"
#include "capture/note_capture.h"
#include "chip/opl_tap.h"
#include "chip/registers.h"

namespace fmquill {

namespace {

// The player reads its song through a file provider; this one serves the
// song's bytes from memory, as AdPlug's own serves a file: little-endian,
// IEEE floats.
class BytesProvider final : public CFileProvider {
 public:
  explicit BytesProvider(SongBytes song) : song_(song) {}

  binistream* open(std::string) const override {
    // binisstream only reads, though its constructor takes a plain pointer.
    static std::uint8_t nothing = 0;
    void* data = song_.size != 0 ? const_cast<std::uint8_t*>(song_.data) : &nothing;
    auto* stream = new binisstream(data, song_.size);
    stream->setFlag(binio::BigEndian, false);
    stream->setFlag(binio::FloatIEEE);
    return stream;
  }
  void close(binistream* stream) const override { delete stream; }

 private:
  SongBytes song_;
};

// The name the player is given for every song. It reads a name ending in
// ".mkf" as an archive of songs, which a RIX song never is.
const std::string kSongName = "song.rix";

// The one tick loop both samplers share: loads song with AdPlug's RIX
// player on tap, then calls update() until the song ends or kMaxTicks,
// handing each tick's number to sample. Returns kConverted with ticks
// set, or kNoPlayer / kLoadFailed.
template <typename Sample>
int play_song(SongBytes song, CEmuopl& tap, std::uint32_t& ticks, Sample sample) {
  const std::unique_ptr<CPlayer> player(CrixPlayer::factory(&tap));
  if (!player) return kNoPlayer;
  if (!player->load(kSongName, BytesProvider(song))) return kLoadFailed;
  // A local counter: the caller's would be stored at every tick, since
  // update() is a call the compiler cannot see through. The factory makes
  // a CrixPlayer, whose update() is called directly rather than through
  // the vtable, which would be looked up again at every tick.
  std::uint32_t t = 0;
  CrixPlayer& rix = static_cast<CrixPlayer&>(*player);
  while (t < kMaxTicks && rix.CrixPlayer::update()) {
    sample(static_cast<std::int32_t>(t));
    ++t;
  }
  ticks = t;
  return kConverted;
}

}  // namespace

int stream_song(SongBytes song, NoteSink& sink, std::uint32_t& ticks) {
  OPLTap tap;  // made first, so the player bound to it goes first
  NoteCapture notes(sink);
  const int rc = play_song(song, tap, ticks, [&](std::int32_t t) {
    // Only channels whose registers changed can change a note; the rest
    // would sample to the same state, so long held notes cost nothing.
    unsigned changed = tap.take_changed();
    if (changed == 0) return;
    for (; changed != 0; changed &= changed - 1) {
      const int c = __builtin_ctz(changed);
      notes.sample(c, tap.a0(c), tap.b0(c));
    }
    notes.end_tick(t);
  });
  if (rc != kConverted) return rc;
  notes.finish(static_cast<std::int32_t>(ticks));
  return kConverted;
}

int capture_song(SongBytes song, Capture& capture) {
  NoteList list;
  const int rc = stream_song(song, list, capture.ticks);
  if (rc != kConverted) return rc;
  capture.notes.swap(list.notes());
  return kConverted;
}

int render_song(SongBytes song, std::uint32_t max_ticks, std::vector<std::int16_t>& pcm) {
  CEmuopl chip(kSampleRate, true, false);
  const std::unique_ptr<CPlayer> player(CrixPlayer::factory(&chip));
  if (!player) return kNoPlayer;
  if (!player->load(kSongName, BytesProvider(song))) return kLoadFailed;
  pcm.clear();
  std::srand(1);  // the snare's, cymbal's and hi-hat's noise, as a conversion's
  for (std::uint32_t t = 0; t < max_ticks && t < kMaxTicks && player->update(); ++t) {
    const std::size_t at = pcm.size();
    pcm.resize(at + kSamplesPerTick);
    chip.update(pcm.data() + at, kSamplesPerTick);
  }
  return kConverted;
}

int play_full_song(SongBytes song, FullSampler& sampler, std::uint32_t& ticks) {
  WatchingTap tap;
  const int rc = play_song(song, tap, ticks, [&](std::int32_t t) {
    // Most ticks of most songs write nothing at all. Both asked at once,
    // with one test: || would test one after the other at every tick.
    if ((unsigned{tap.touched_anything()} | unsigned{sampler.has_pending()}) != 0) {
      sampler.sample(tap.regs(), tap.take_touched(), t);
    }
  });
  if (rc != kConverted) return rc;
  sampler.finish(static_cast<std::int32_t>(ticks));
  return kConverted;
}

}  // namespace fmquill
