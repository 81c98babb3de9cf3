#include "convert/archive.h"

#include "io/bytes.h"

namespace fmquill {

namespace {

constexpr std::size_t kOffsetBytes = 4;

std::uint32_t offset_at(SongBytes archive, std::size_t slot) {
  return le32(archive.data + slot * kOffsetBytes);
}

void put_offset(std::vector<std::uint8_t>& bytes, std::size_t slot, std::uint64_t v) {
  for (std::size_t i = 0; i < kOffsetBytes; ++i) {
    bytes[slot * kOffsetBytes + i] = static_cast<std::uint8_t>(v >> (8 * i) & 0xFF);
  }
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

ReplacedArchive replace_archive_entry(SongBytes archive, std::uint32_t number, SongBytes song) {
  ReplacedArchive r;
  const ArchiveIndex index = read_archive_index(archive);
  if (index.fault != IndexFault::kNone) {
    r.fault = ReplacedArchive::kBadIndex;
    r.index_fault = index.fault;
    return r;
  }
  if (number >= index.entries) {
    r.fault = ReplacedArchive::kNoSuchEntry;
    return r;
  }
  const ArchiveEntry old = archive_entry(archive, index, number);
  if (old.fault != EntryFault::kNone && old.fault != EntryFault::kEmpty) {
    r.fault = ReplacedArchive::kBadEntry;
    r.entry_fault = old.fault;
    return r;
  }
  // Offsets past the entry move with the bytes after it; whatever they
  // pointed at (a later entry, the file's end, or nowhere) they point at
  // still.
  const std::int64_t change =
      static_cast<std::int64_t>(song.size) - static_cast<std::int64_t>(old.end - old.start);
  for (std::uint32_t n = number + 1; n < index.entries; ++n) {
    const std::int64_t moved = std::int64_t{offset_at(archive, n)} + change;
    if (moved < 0 || moved > std::int64_t{0xFFFFFFFF}) {
      r.fault = ReplacedArchive::kTooLarge;
      return r;
    }
  }
  r.bytes.reserve(archive.size - (old.end - old.start) + song.size);
  r.bytes.insert(r.bytes.end(), archive.data, archive.data + old.start);
  r.bytes.insert(r.bytes.end(), song.data, song.data + song.size);
  r.bytes.insert(r.bytes.end(), archive.data + old.end, archive.data + archive.size);
  for (std::uint32_t n = number + 1; n < index.entries; ++n) {
    put_offset(r.bytes, n,
               static_cast<std::uint64_t>(std::int64_t{offset_at(archive, n)} + change));
  }
  return r;
}

}  // namespace fmquill
