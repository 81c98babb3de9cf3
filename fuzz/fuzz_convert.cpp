// libFuzzer targets: arbitrary bytes as a RIX song, converted from memory
// the whole way, through AdPlug's player, the capture, the translation and
// the writers, with the page's piano roll; then the same bytes as an
// archive of songs (.MKF), its index read and each entry that is a song
// converted so in turn. Any crash, sanitizer report, hang or leak is a
// finding; so is a result that does not agree with its files or its roll,
// a MIDI file that is not a well-formed single track, a bank that is not
// a whole RIFF file, or an entry that is not within the archive, past its
// index.
//
// This file is built once per mode (fuzz_plain, fuzz_full, fuzz_bank),
// FMQUILL_FUZZ_MODE naming the mode: the bank renders every patch and
// drum on a chip of its own, which costs a hundred times what the plain
// and full conversions do, so a target that tried all three modes on
// every input would run at the bank's pace. Whatever an input is fed as
// belongs in fuzz_input, once, for all three.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "convert/archive.h"
#include "convert/convert.h"
#include "convert/lines.h"

namespace {

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The plain file is format 0, one track of 96 ticks a quarter; a full
// one format 1, its conductor track and a track per instrument, on its
// song's beat any number of ticks a quarter (never SMPTE time). Every
// track lies within the file and ends with End of Track, the full file's
// at the song's last tick, which may come after its last event.
void check_midi(const std::vector<std::uint8_t>& f, bool plain) {
  static const std::uint8_t head[8] = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  static const std::uint8_t track[4] = {'M', 'T', 'r', 'k'};
  static const std::uint8_t tail[3] = {0xFF, 0x2F, 0x00};
  if (f.size() < 22 + 7 + 4 + 8) std::abort();
  if (!std::equal(head, head + 8, f.begin())) std::abort();
  const unsigned format = static_cast<unsigned>(f[8]) << 8 | f[9];
  const unsigned tracks = static_cast<unsigned>(f[10]) << 8 | f[11];
  if (plain ? format != 0 || tracks != 1 : format != 1 || tracks < 2) std::abort();
  const unsigned division = static_cast<unsigned>(f[12]) << 8 | f[13];
  if (plain ? division != 96 : division == 0 || division >= 0x8000) std::abort();
  std::size_t at = 14;
  for (unsigned t = 0; t < tracks; ++t) {
    if (f.size() - at < 8 || !std::equal(track, track + 4, f.begin() + at)) std::abort();
    const std::size_t length = be32(&f[at + 4]);
    at += 8;
    if (length < 3 || f.size() - at < length) std::abort();
    at += length;
    if (!std::equal(tail, tail + 3, f.begin() + at - 3)) std::abort();
  }
  if (at != f.size()) std::abort();
  if (plain && f[f.size() - 4] != 0) std::abort();  // the plain file's at its last note-off
}

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

void check_bank(const std::vector<std::uint8_t>& f) {
  static const std::uint8_t riff[4] = {'R', 'I', 'F', 'F'};
  static const std::uint8_t sfbk[4] = {'s', 'f', 'b', 'k'};
  if (f.size() < 12 || !std::equal(riff, riff + 4, f.begin())) std::abort();
  if (le32(&f[4]) != f.size() - 8 || !std::equal(sfbk, sfbk + 4, f.begin() + 8)) std::abort();
}

// The piano roll's notes: one for every note of the result, each ended
// after it started.
void check_roll(const fmquill::Converted& c) {
  if (c.roll.size() != static_cast<std::size_t>(c.result.notes)) std::abort();
  for (const fmquill::RollNote& n : c.roll) {
    if (n.on < 0 || n.off <= n.on || n.key < 0 || n.key > 127) std::abort();
  }
}

// One conversion in this mode: its result must agree with the note count
// and the files made, and so must the roll when it is asked for.
void check_conversion(fmquill::SongBytes song, fmquill::Mode mode) {
  const fmquill::Converted c = fmquill::convert_song(song, mode, fmquill::Roll::kNotes);
  const bool bank = mode == fmquill::Mode::kBank;
  const bool converted = c.result.rc == fmquill::kConverted;
  if (c.midi.empty() == converted || c.bank.empty() == (bank && converted)) std::abort();
  switch (c.result.rc) {
    case fmquill::kConverted:
      if (c.result.notes < 1 || c.result.diagnostic().empty()) std::abort();
      check_midi(c.midi, mode == fmquill::Mode::kPlain);
      if (bank) check_bank(c.bank);
      check_roll(c);
      break;
    case fmquill::kNoNotes:
      if (c.result.notes != 0 || !c.result.diagnostic().empty() || !c.roll.empty()) std::abort();
      break;
    case fmquill::kLoadFailed:
      break;
    case fmquill::kOutputFailed:
      // Only a bank too big to make fails here.
      if (!bank || c.result.notes < 1) std::abort();
      break;
    default:
      std::abort();  // no player
  }
}

// The bytes as an archive: an index that names no entries says why; one
// that does lies within the bytes, and so does every entry it names,
// past the index, each song among them converted in mode.
void check_archive(fmquill::SongBytes archive, fmquill::Mode mode) {
  using fmquill::EntryFault;
  const fmquill::ArchiveIndex index = fmquill::read_archive_index(archive);
  if (index.file_bytes != archive.size) std::abort();
  if (index.fault != fmquill::IndexFault::kNone) {
    if (index.entries != 0 || fmquill::archive_fault_line("x.MKF", index).empty()) std::abort();
    return;
  }
  if (index.index_bytes > archive.size || index.entries != index.index_bytes / 4) std::abort();
  for (std::uint32_t n = 0; n < index.entries; ++n) {
    const fmquill::ArchiveEntry e = fmquill::archive_entry(archive, index, n);
    if (e.number != n) std::abort();
    switch (e.fault) {
      case EntryFault::kNone:
        if (e.start < index.index_bytes || e.end > archive.size || e.start >= e.end) std::abort();
        if (e.song.data != archive.data + e.start || e.song.size != e.end - e.start) std::abort();
        check_conversion(e.song, mode);
        break;
      case EntryFault::kEmpty:
        if (e.start != e.end || e.start < index.index_bytes || e.end > archive.size) std::abort();
        break;
      default:
        if (e.song.size != 0 || fmquill::entry_fault_line("x.MKF #1", e, index).empty())
          std::abort();
        break;
    }
  }
}

// Everything one input is tried as, in the target's mode: a song, and an
// archive of songs.
void fuzz_input(const std::uint8_t* data, std::size_t size, fmquill::Mode mode) {
  const fmquill::SongBytes bytes{data, size};
  check_conversion(bytes, mode);
  check_archive(bytes, mode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_input(data, size, fmquill::Mode::FMQUILL_FUZZ_MODE);
  return 0;
}
