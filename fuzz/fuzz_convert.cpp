// libFuzzer target: arbitrary bytes as a RIX song, converted the whole
// way, through AdPlug's player, the capture and the MIDI file on disk,
// plainly, with --full and with --sf2. Any crash, sanitizer report, hang
// or leak is a finding; so is a written file that is not a well-formed
// single-track MIDI file, or a bank that is not a whole RIFF file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bank_writer.h"
#include "fmquill.h"

namespace {

// One folder per fuzzing process, for the song and the MIDI file.
const std::string& work_dir() {
  static const std::string dir = [] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/fmquill-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return dir;
}

std::vector<unsigned char> slurp(const std::string& path) {
  std::vector<unsigned char> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    unsigned char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
  }
  return bytes;
}

std::uint32_t be32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void check_midi(const std::vector<unsigned char>& f) {
  static const unsigned char head[14] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
  static const unsigned char tail[4] = {0x00, 0xFF, 0x2F, 0x00};
  if (f.size() < 22 + 7 + 4 + 8) std::abort();
  if (!std::equal(head, head + 14, f.begin())) std::abort();
  if (be32(&f[18]) != f.size() - 22) std::abort();
  if (!std::equal(tail, tail + 4, f.end() - 4)) std::abort();
}

std::uint32_t le32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

void check_bank(const std::vector<unsigned char>& f) {
  static const unsigned char riff[4] = {'R', 'I', 'F', 'F'};
  static const unsigned char sfbk[4] = {'s', 'f', 'b', 'k'};
  if (f.size() < 12 || !std::equal(riff, riff + 4, f.begin())) std::abort();
  if (le32(&f[4]) != f.size() - 8 || !std::equal(sfbk, sfbk + 4, f.begin() + 8)) std::abort();
}

// One conversion with these options: its result must agree with the
// note count and the file left behind.
void check_conversion(const std::string& in, const std::string& out,
                      const fmquill::Options& options) {
  const std::string bank = fmquill::bank_path_for(out);
  std::remove(out.c_str());
  std::remove(bank.c_str());
  std::int32_t notes = -1;
  const int rc = fmquill::convert_one(in, out, false, notes, options);
  const bool bank_written = access(bank.c_str(), F_OK) == 0;
  if (bank_written != (options.sf2 && rc == fmquill::kConverted)) std::abort();
  switch (rc) {
    case fmquill::kConverted:
      if (notes < 1) std::abort();
      check_midi(slurp(out));
      if (options.sf2) check_bank(slurp(bank));
      break;
    case fmquill::kNoNotes:
      if (notes != 0 || access(out.c_str(), F_OK) == 0) std::abort();
      break;
    case fmquill::kLoadFailed:
      if (notes != -1) std::abort();
      break;
    case fmquill::kOutputFailed:
      // Only a bank too big to make fails here; neither file stays.
      if (!options.sf2 || access(out.c_str(), F_OK) == 0) std::abort();
      break;
    default:
      std::abort();  // no player, or the work folder was not writable
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string in = work_dir() + "/song.RIX";
  const std::string out = work_dir() + "/song.mid";
  std::FILE* f = std::fopen(in.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);

  check_conversion(in, out, {});
  fmquill::Options full;
  full.full = true;
  check_conversion(in, out, full);
  fmquill::Options sf2;
  sf2.full = sf2.sf2 = true;
  check_conversion(in, out, sf2);
  return 0;
}
