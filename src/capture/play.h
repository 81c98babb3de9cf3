// Playing a song with AdPlug's RIX player, one tick at a time: into a
// tap with a sampler after every tick, or into a plain emulated chip
// rendered to audio.
#ifndef FMQUILL_CAPTURE_PLAY_H
#define FMQUILL_CAPTURE_PLAY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/note_capture.h"
#include "capture/result.h"

namespace fmquill {

// A song's bytes, as the caller holds them; the player copies what it
// keeps while it loads.
struct SongBytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

inline SongBytes song_bytes(const std::vector<std::uint8_t>& bytes) {
  return SongBytes{bytes.data(), bytes.size()};
}

// Outcome of playing a song into the plain tap.
struct Capture {
  std::vector<NoteEv> notes;  // all closed, in the order they were opened
  std::uint32_t ticks = 0;    // updates that reported the song as playing
};

// Plays song through AdPlug's RIX player into an OPLTap, sampling the
// channels after every tick (at most kMaxTicks), and closes the notes at
// the end: each tick's starts and ends go to sink as they are found.
// Returns kConverted with ticks set (the updates that reported the song
// as playing), or kNoPlayer / kLoadFailed.
int stream_song(SongBytes song, NoteSink& sink, std::uint32_t& ticks);

// The same, keeping the notes. Returns kConverted with capture filled, or
// kNoPlayer / kLoadFailed.
int capture_song(SongBytes song, Capture& capture);

// The chip's own rendering of song: AdPlug's RIX player on a CEmuopl at
// kSampleRate, 16-bit mono, kSamplesPerTick samples after every tick, for
// at most max_ticks ticks, its drum noise from the seed a fresh process
// has, as every conversion's. Returns kConverted with pcm filled, or
// kNoPlayer / kLoadFailed.
constexpr int kSamplesPerTick = kSampleRate / kTicksPerSecond;  // 630
int render_song(SongBytes song, std::uint32_t max_ticks, std::vector<std::int16_t>& pcm);

}  // namespace fmquill

#endif  // FMQUILL_CAPTURE_PLAY_H
