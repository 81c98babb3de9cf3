// Writes the reference timbres of the General MIDI programs, as the C++
// source of src/midi/gm_timbres.cpp, to standard output:
//
//   gm_timbres FluidR3_GM.sf2 TimGM6mb.sf2 ["PACKAGE VERSION"]...
//
// The packages it was made with (scripts/gm-timbres.sh reads them from
// dpkg-query) are named in the table's header, one a line.
//
// Every program of each bank plays each of kReferenceNotes at two
// velocities on FluidSynth (reverb and chorus off, 44.1 kHz, raw float
// samples, which FluidSynth does not dither), each note held
// kKeyUpSeconds; the notes are measured with the very functions that
// measure the chip's rendering of a patch (midi/harmonics.h,
// midi/envelope_model.h), and the two
// velocities averaged. scripts/gm-timbres.sh runs it; nothing else
// writes the table.
#include "midi/gm_timbres.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "capture/result.h"
#include "midi/envelope_model.h"
#include "midi/gm_names.h"
#include "midi/harmonics.h"
#include "midi/smf.h"

extern char** environ;

namespace {

using namespace fmquill;

constexpr int kVelocities[] = {80, 120};
constexpr int kVelocityCount = 2;
// A note: held, let go, then every sound cut off before the next note, so
// that no release reaches into it. In ticks of smf's prelude, each a
// player tick (kTicksPerSecond to the second).
constexpr int kHeldTicks = 84;     // kKeyUpSeconds
constexpr int kSilenceTick = 108;  // after the last of kReleaseSeconds
constexpr int kNoteTicks = 112;
constexpr int kProgramsPerRun = 16;  // 256 s of audio a FluidSynth run
constexpr int kNotesPerProgram = kReferenceNoteCount * kVelocityCount;
constexpr std::uint8_t kAllSoundOff = 120;

static_assert(kHeldTicks == kKeyUpSeconds * kTicksPerSecond);

// The probe: programs first to first + kProgramsPerRun on channel 0, each
// playing every reference note at every velocity in turn.
std::vector<std::uint8_t> probe_midi(int first) {
  std::vector<std::uint8_t> out(smf::kPreludeBytes + kProgramsPerRun * (3 + kNotesPerProgram * 16) +
                                smf::kEndBytes);
  std::uint8_t* at = smf::put_prelude(out.data());
  int last = 0;
  const auto event = [&](int tick, int status, int a, int b, bool two) {
    at = smf::put_delta(at, static_cast<std::uint32_t>(tick - last));
    last = tick;
    *at++ = static_cast<std::uint8_t>(status);
    *at++ = static_cast<std::uint8_t>(a);
    if (!two) *at++ = static_cast<std::uint8_t>(b);
  };
  int tick = 0;
  for (int program = first; program < first + kProgramsPerRun; ++program) {
    event(tick, smf::kProgramChange, program, 0, true);
    for (const int note : kReferenceNotes) {
      for (const int velocity : kVelocities) {
        event(tick, smf::kNoteOn, note, velocity, false);
        event(tick + kHeldTicks, smf::kNoteOff, note, 0, false);
        event(tick + kSilenceTick, smf::kControlChange, kAllSoundOff, 0, false);
        tick += kNoteTicks;
      }
    }
  }
  smf::finish(out, at);
  return out;
}

// FluidSynth as a listener runs it, rendering midi with bank into raw
// 32-bit float stereo samples; the channels mixed to one.
std::vector<float> fluidsynth(const std::string& bank, const std::string& midi,
                              const std::string& raw) {
  const std::vector<std::string> args = {"fluidsynth", "-ni",   "-R", "0",   "-C", "0",
                                         "-r",         "44100", "-T", "raw", "-O", "float",
                                         "-F",         raw,     bank, midi};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = -1;
  const bool ran = posix_spawnp(&pid, "fluidsynth", &actions, nullptr, argv.data(), environ) == 0 &&
                   waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!ran) return {};
  std::ifstream in(raw, std::ios::binary);
  std::vector<float> stereo;
  float frame[2];
  while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) {
    stereo.push_back((frame[0] + frame[1]) / 2 * 32768.0f);  // the chip's 16-bit scale
  }
  return stereo;
}

double share(std::uint8_t db) { return db >= kSpectrumFloorDb ? 0.0 : std::pow(10.0, -db / 10.0); }

std::uint8_t whole_db(double share_of_whole, int floor) {
  if (!(share_of_whole > 0)) return static_cast<std::uint8_t>(floor);
  return static_cast<std::uint8_t>(
      std::clamp(std::lround(-10 * std::log10(share_of_whole)), 0L, static_cast<long>(floor)));
}

// The spectra of the velocities, their powers averaged.
Spectrum mean_spectrum(const Spectrum* s, int count) {
  Spectrum m;
  for (int k = 0; k < kHarmonics; ++k) {
    double sum = 0;
    for (int i = 0; i < count; ++i) sum += share(s[i].harmonic_db[static_cast<std::size_t>(k)]);
    m.harmonic_db[static_cast<std::size_t>(k)] = whole_db(sum / count, kSpectrumFloorDb);
  }
  double noise = 0;
  for (int i = 0; i < count; ++i) noise += share(s[i].noise_db);
  m.noise_db = whole_db(noise / count, kSpectrumFloorDb);
  return m;
}

// The timbre of one note of a program at reference note i.
Timbre measure_note(const std::vector<float>& audio, std::size_t start, int note) {
  Timbre t;
  const std::size_t length = static_cast<std::size_t>(kNoteTicks) * kSampleRate / kTicksPerSecond;
  measure_envelope(audio.data() + start, std::min(length, audio.size() - start), t);
  const std::size_t n = spectrum_samples(note);
  const auto centred = [&](double seconds) {
    const auto at = static_cast<std::size_t>(std::lround(seconds * kSampleRate));
    return audio.data() + start + (at > n / 2 ? at - n / 2 : 0);
  };
  t.onset = measure_spectrum(centred(kOnsetSeconds), note);
  t.body = measure_spectrum(centred(kBodySeconds), note);
  return t;
}

// Every program of bank, at every reference note; false if FluidSynth
// failed.
bool measure_bank(const std::string& bank, const std::string& dir,
                  Timbre (&out)[kPrograms][kReferenceNoteCount]) {
  const std::size_t note_samples =
      static_cast<std::size_t>(kNoteTicks) * kSampleRate / kTicksPerSecond;
  for (int first = 0; first < kPrograms; first += kProgramsPerRun) {
    const std::vector<std::uint8_t> midi = probe_midi(first);
    const std::string midi_path = dir + "/probe.mid", raw_path = dir + "/probe.raw";
    std::ofstream(midi_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(midi.data()),
               static_cast<std::streamsize>(midi.size()));
    const std::vector<float> audio = fluidsynth(bank, midi_path, raw_path);
    std::remove(raw_path.c_str());
    if (audio.size() < kProgramsPerRun * kNotesPerProgram * note_samples) return false;
    for (int p = 0; p < kProgramsPerRun; ++p) {
      for (int i = 0; i < kReferenceNoteCount; ++i) {
        Timbre v[kVelocityCount];
        for (int j = 0; j < kVelocityCount; ++j) {
          const std::size_t index =
              static_cast<std::size_t>((p * kReferenceNoteCount + i) * kVelocityCount + j);
          v[j] = measure_note(audio, index * note_samples, kReferenceNotes[i]);
        }
        Timbre& t = out[first + p][i];
        Spectrum onsets[kVelocityCount], bodies[kVelocityCount];
        for (int j = 0; j < kVelocityCount; ++j) {
          onsets[j] = v[j].onset;
          bodies[j] = v[j].body;
        }
        t.onset = mean_spectrum(onsets, kVelocityCount);
        t.body = mean_spectrum(bodies, kVelocityCount);
        for (std::size_t e = 0; e < kEnvelopeTimes; ++e) {
          t.level_db[e] = static_cast<std::uint8_t>((v[0].level_db[e] + v[1].level_db[e] + 1) / 2);
        }
        for (std::size_t e = 0; e < kReleaseTimes; ++e) {
          t.fall_db[e] = static_cast<std::uint8_t>((v[0].fall_db[e] + v[1].fall_db[e] + 1) / 2);
        }
      }
    }
  }
  return true;
}

template <std::size_t N>
void print_bytes(const std::array<std::uint8_t, N>& a) {
  std::printf("{{");
  for (std::size_t i = 0; i < N; ++i) std::printf(i == 0 ? "%d" : ",%d", a[i]);
  std::printf("}}");
}

void print_spectrum(const Spectrum& s) {
  std::printf("{");
  print_bytes(s.harmonic_db);
  std::printf(",%d}", s.noise_db);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s FluidR3_GM.sf2 TimGM6mb.sf2 [\"PACKAGE VERSION\"]... > "
                 "src/midi/gm_timbres.cpp\n",
                 argv[0]);
    return 2;
  }
  char dir_template[] = "/tmp/gm_timbres.XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (dir == nullptr) return 1;
  static Timbre table[kReferenceBanks][kPrograms][kReferenceNoteCount];
  bool ok = true;
  for (int b = 0; b < kReferenceBanks && ok; ++b) ok = measure_bank(argv[1 + b], dir, table[b]);
  std::remove((std::string(dir) + "/probe.mid").c_str());
  rmdir(dir);
  if (!ok) {
    std::fprintf(stderr, "gm_timbres: FluidSynth could not play the banks\n");
    return 1;
  }
  std::printf(
      "// The reference timbres of General MIDI's programs on Debian's two General\n"
      "// MIDI banks, as midi/gm_timbres.h describes them. Written by\n"
      "// scripts/gm-timbres.sh (tools/gm_timbres.cpp); do not edit.\n");
  if (argc > 3) std::printf("// Made with Debian's packages:\n");
  for (int i = 3; i < argc; ++i) std::printf("//   %s\n", argv[i]);
  std::printf(
      "// clang-format off\n"
      "#include \"midi/gm_timbres.h\"\n\n"
      "namespace fmquill {\n\n"
      "const char* const kReferenceBankNames[kReferenceBanks] = {\"FluidR3_GM\", \"TimGM6mb\"};\n\n"
      "// Each line: the onset's and the settled spectrum (harmonics, noise), the\n"
      "// envelope's levels and the release's falls, at one reference note.\n"
      "const Timbre kReferenceTimbres[kReferenceBanks][kPrograms][kReferenceNoteCount] = {\n");
  for (int b = 0; b < kReferenceBanks; ++b) {
    std::printf("{  // %s\n", b == 0 ? "FluidR3_GM" : "TimGM6mb");
    for (int p = 0; p < kPrograms; ++p) {
      std::printf("{  // %d %s\n", p, gm_program_name(static_cast<std::uint8_t>(p)));
      for (int i = 0; i < kReferenceNoteCount; ++i) {
        const Timbre& t = table[b][p][i];
        std::printf("{");
        print_spectrum(t.onset);
        std::printf(",");
        print_spectrum(t.body);
        std::printf(",");
        print_bytes(t.level_db);
        std::printf(",");
        print_bytes(t.fall_db);
        std::printf("},\n");
      }
      std::printf("},\n");
    }
    std::printf("},\n");
  }
  std::printf("};\n\n}  // namespace fmquill\n");
  return 0;
}
