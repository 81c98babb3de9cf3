#include "convert/archive.h"

namespace fmquill {

namespace {

constexpr std::size_t kOffsetBytes = 4;

std::uint32_t offset_at(SongBytes archive, std::size_t slot) {
  const std::uint8_t* p = archive.data + slot * kOffsetBytes;
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

}  // namespace

ArchiveIndex read_archive_index(SongBytes archive) {
  ArchiveIndex index;
  index.file_bytes = archive.size;
  if (archive.size == 0) return index;  // kEmptyFile
  if (archive.size < kOffsetBytes) {
    index.fault = IndexFault::kTooShort;
    return index;
  }
  index.index_bytes = offset_at(archive, 0);
  if (index.index_bytes < kOffsetBytes || index.index_bytes % kOffsetBytes != 0) {
    index.fault = IndexFault::kBadSize;
  } else if (index.index_bytes > archive.size) {
    // Also an index claiming millions of entries in a small file: the
    // index cannot be longer than the file, and nothing past it is read.
    index.fault = IndexFault::kPastTheEnd;
  } else {
    index.fault = IndexFault::kNone;
    index.entries = index.index_bytes / kOffsetBytes;
  }
  return index;
}

ArchiveEntry archive_entry(SongBytes archive, const ArchiveIndex& index, std::uint32_t number) {
  ArchiveEntry e;
  e.number = number;
  e.start = offset_at(archive, number);
  e.end = number + 1 < index.entries ? offset_at(archive, number + 1) : archive.size;
  // The entry's own offset is checked first: an entry starting where it
  // cannot is at fault, whatever its length.
  if (e.start > archive.size) {
    e.fault = EntryFault::kStartPastEnd;
  } else if (e.start < index.index_bytes) {
    e.fault = EntryFault::kStartInIndex;
  } else if (e.end > archive.size) {
    e.fault = EntryFault::kEndPastEnd;
  } else if (e.end < e.start) {
    e.fault = EntryFault::kBackwards;
  } else if (e.end == e.start) {
    e.fault = EntryFault::kEmpty;
  } else {
    e.fault = EntryFault::kNone;
    e.song = SongBytes{archive.data + e.start, static_cast<std::size_t>(e.end - e.start)};
  }
  return e;
}

}  // namespace fmquill
