// The games' archives of songs (.MKF): an index of little-endian 32-bit
// offsets, the first of which is the index's own size in bytes, then the
// songs. Entry n runs from offset n to offset n + 1, the last entry to
// the file's end; an entry whose offset equals the next one is empty, and
// a well-made archive closes its index with the file's size, an empty
// last entry. The games number their songs by these positions, from 0.
//
// The index is read here only as far as naming and checking the entries
// needs. Each good entry's bytes then go to the player as a song of their
// own, so that an entry converts to exactly the files the same song
// converts to alone. (AdPlug's own archive mode plays a well-made
// archive's entries just so, within their bounds, but refuses the whole
// archive when its first entry is no RIX song, and numbers its subsongs
// past the empty entries rather than as the games do, the file's closing
// end counted as one more.)
#ifndef FMQUILL_CONVERT_ARCHIVE_H
#define FMQUILL_CONVERT_ARCHIVE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/play.h"

namespace fmquill {

// Why an archive's index names no entries at all.
enum class IndexFault {
  kNone,
  kEmptyFile,   // no bytes at all
  kTooShort,    // fewer than the 4 bytes of the index's first offset
  kBadSize,     // a first offset below 4 or not a multiple of 4
  kPastTheEnd,  // an index longer than the file
};

struct ArchiveIndex {
  IndexFault fault = IndexFault::kEmptyFile;
  std::uint32_t index_bytes = 0;  // the first offset, with kPastTheEnd, kBadSize and kNone
  std::uint32_t entries = 0;      // index_bytes / 4, with kNone
  std::size_t file_bytes = 0;     // the archive's size
};

// Reads the index of archive. The whole index lies in the file when the
// fault is kNone, so that no entry is ever looked up outside it.
ArchiveIndex read_archive_index(SongBytes archive);

// What one entry of a well-formed index is.
enum class EntryFault {
  kNone,          // a song to play, one byte long at least
  kEmpty,         // no bytes: the index skips this number
  kStartPastEnd,  // it starts past the file's end
  kStartInIndex,  // it starts inside the index
  kEndPastEnd,    // the next entry, where it ends, is past the file's end
  kBackwards,     // the next entry starts before it
};

struct ArchiveEntry {
  std::uint32_t number = 0;  // its position in the index, from 0
  EntryFault fault = EntryFault::kEmpty;
  std::uint64_t start = 0;  // its offset
  std::uint64_t end = 0;    // the next offset, or the file's end for the last entry
  SongBytes song;           // its bytes within the archive, with kNone
};

// Entry number (below index.entries) of archive, whose index, read by
// read_archive_index, has no fault. Reads two offsets of the index.
ArchiveEntry archive_entry(SongBytes archive, const ArchiveIndex& index, std::uint32_t number);

// A copy of an archive with one entry's bytes replaced by another song,
// so that the game finds the new song by the old one's number.
struct ReplacedArchive {
  enum Fault {
    kNone,
    kBadIndex,     // the archive's index names no entries: index_fault says why
    kNoSuchEntry,  // the number is not below the index's count of entries
    kBadEntry,     // the entry has no place in the file: entry_fault says why
    kTooLarge,     // an offset after the entry would not fit its 32 bits
  };
  Fault fault = kNone;
  IndexFault index_fault = IndexFault::kNone;
  EntryFault entry_fault = EntryFault::kNone;
  std::vector<std::uint8_t> bytes;  // with kNone: the new archive
};

// archive with entry number's bytes (it may be empty) replaced by song:
// the bytes before the entry and after it as they were, every offset of
// the index past number moved by the change in length, the offsets up to
// it as they were. archive itself is only read.
ReplacedArchive replace_archive_entry(SongBytes archive, std::uint32_t number, SongBytes song);

}  // namespace fmquill

#endif  // FMQUILL_CONVERT_ARCHIVE_H
