// The numbers the page and its worker share, named once.

// The RIX player's tick rate: a song's tick count over this is seconds.
export const kTicksPerSecond = 70;

// The chip's rendering, FluidSynth's and the page's AudioContext all run
// at the core's sample rate, so that no one resamples.
export const kSampleRate = 44100;

// A song may play for hours; listening renders its first ten minutes.
export const kMaxListenSeconds = 600;

// General MIDI's percussion channel (zero-based): the roll draws it as a
// row of drums rather than as pitches.
export const kDrumChannel = 9;

// The piano roll's notes come from the core as five 32-bit values each:
// channel, note, on tick, off tick (-1 while held to the end), velocity.
export const kRollStride = 5;

// The core's result code of a song that played and made its files.
export const kConverted = 0;

// The modes of the page's menu, as the core numbers them (plain, --full,
// --sf2).
export const kModes = Object.freeze({ plain: 0, full: 1, sf2: 2 });
