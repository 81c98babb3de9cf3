// How close a MIDI file and its bank, played by FluidSynth, come to the
// chip: both rendered at 44.1 kHz, then compared frame by frame on a
// semitone spectrum, its pitch classes, and loudness.
#ifndef FMQUILL_TESTS_FIDELITY_H
#define FMQUILL_TESTS_FIDELITY_H

#include <string>
#include <vector>

namespace fmquill::testing {

constexpr int kAudioRate = 44100;

// AdPlug's RIX player on a CEmuopl of its own, mono, 630 samples a tick
// (1/70 s), from the first update to the last (10 minutes at most), as
// the page renders it too; empty if it cannot load.
std::vector<float> chip_audio(const std::string& song_path);

// The fluidsynth program as a listener runs it (-ni, reverb and chorus
// off, 44.1 kHz) on midi_path with bank_path, the two channels mixed to
// one; empty if it fails.
std::vector<float> fluidsynth_audio(const std::string& midi_path, const std::string& bank_path);

// The samples of a 16-bit PCM WAV file, channels mixed to one; empty if it
// is not one.
std::vector<float> wav_audio(const std::string& path);

// The General MIDI set TiMidity++ plays besides the song's bank: the one
// the machine has configured (/etc/timidity/timidity.cfg as installed),
// or one chosen for the run, as Debian's timidity.cfg sources it: none,
// FluidR3 (fluid-soundfont-gm's fluidr3_gm.cfg) or TimGM6mb
// (timgm6mb-soundfont's timgm6mb.cfg). Both define drumset 0 and banks
// 8, 9, 16, 126 and 127, which TiMidity++ plays before those of a
// SoundFont named on its command line.
enum class GmSet { kConfigured, kNone, kFluidR3, kTimGM6mb };
const char* gm_set_name(GmSet set);

// Whether TiMidity++ can play with set here. A chosen set runs it in a
// mount namespace of its own (unshare(1), as root or in a user
// namespace), with a folder of the run's own in place of /etc/timidity,
// so nothing on the machine is installed or changed; it needs the set's
// configuration installed, and the namespace allowed.
bool can_play_with(GmSet set);

// The same by TiMidity++ with its effects off (-EFreverb=0 -EFchorus=0),
// at 44.1 kHz, with set; empty if it fails.
std::vector<float> timidity_audio(const std::string& midi_path, const std::string& bank_path,
                                  GmSet set = GmSet::kConfigured);

struct Fidelity {
  double semitone = 0;  // mean cosine of sqrt power per semitone, C1-B7
  double chroma = 0;    // the same folded to 12 pitch classes
  double loudness = 0;  // Pearson correlation of per-frame RMS in dB
  int frames = 0;       // frames compared
};

// Both cut to the shorter; frames every 2205 samples, each an 8192-sample
// Hann window; only frames whose chip RMS over the hop (at the window's
// centre) is within 40 dB of the chip's loudest count. With semitones,
// synth is heard that many semitones down: the measure of a song
// transposed against the song itself.
Fidelity compare(const std::vector<float>& chip, const std::vector<float>& synth,
                 int semitones = 0);

}  // namespace fmquill::testing

#endif  // FMQUILL_TESTS_FIDELITY_H
