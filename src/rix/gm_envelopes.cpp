// The carrier's envelope of each General MIDI program's voice: its EG
// type, attack and decay, sustain level and release, fitted to
// FluidR3_GM's instrument. Written by scripts/gm-fit.sh envelopes
// (tests/tools/fidelity_report -e); do not edit.
//
// For each program, three notes held a second across its range and a run
// of six of 0.2 s, each then released for 0.7 s, as the way back plays
// them on the chip against FluidSynth's rendering on the bank, compared
// every 10 ms on their loudness in dB (30 dB deep, the levels matched,
// which kLevelMoves sets): each of the five fields in turn over its
// values, starting from the voice as the way back plays it (this
// table's, so a run again refines it), the best kept, until a round
// changes nothing, the semitone measure kept within 0.02 of the voice's.
// A fit is kept where it is at least a tenth closer and two phrases
// (fourteen notes C3-E6 of 0.44 s, and sixteen of 0.2 s and 0.45 s at
// velocities 100 and 70) gain over 0.02 together on the fidelity meter's
// loudness measure. An additive voice (connection 1) keeps freedoom's
// envelope, which shapes its timbre there. Each line says the mean
// square of the difference in dB, the semitone measure on the notes and
// the phrases' loudness, before and after. The rest of each voice is
// freedoom's (gm_voices.cpp, under freedoom's notice there).
// clang-format off
#include "rix/gm_envelopes.h"

namespace fmquill {

const GmEnvelope kGmEnvelopes[kGmPrograms] = {
    {0, 0xA1, 0xF5},  //   0 Acoustic Grand Piano: 12.0 -> 12.0 dB², semitone 0.738 -> 0.738, phrases' loudness 1.703 -> 1.703
    {0, 0xA1, 0xF5},  //   1 Bright Acoustic Piano: 18.3 -> 18.3 dB², semitone 0.822 -> 0.822, phrases' loudness 1.668 -> 1.668
    {0, 0xD1, 0xF4},  //   2 Electric Grand Piano: 7.1 -> 3.1 dB², semitone 0.859 -> 0.865, phrases' loudness 1.831 -> 1.904
    {0, 0xA1, 0xF5},  //   3 Honky-tonk Piano: 25.7 -> 25.7 dB², semitone 0.685 -> 0.685, phrases' loudness 1.728 -> 1.728
    {0, 0xA1, 0xF5},  //   4 Electric Piano 1: 26.6 -> 26.6 dB², semitone 0.706 -> 0.706, phrases' loudness 0.980 -> 0.980
    {0, 0x92, 0x72},  //   5 Electric Piano 2: 18.2 -> 18.2 dB², semitone 0.587 -> 0.587, phrases' loudness 1.877 -> 1.877
    {0, 0xF3, 0xA7},  //   6 Harpsichord: 11.2 -> 9.9 dB², semitone 0.843 -> 0.844, phrases' loudness 1.634 -> 1.800
    {0, 0xF3, 0x55},  //   7 Clavi: 19.1 -> 19.1 dB², semitone 0.628 -> 0.628, phrases' loudness 1.838 -> 1.838
    {0, 0xB6, 0x45},  //   8 Celesta: 24.3 -> 24.3 dB², semitone 0.969 -> 0.969, phrases' loudness 1.880 -> 1.880
    {0, 0x52, 0x62},  //   9 Glockenspiel: 31.6 -> 4.5 dB², semitone 0.088 -> 0.128, phrases' loudness 1.476 -> 1.840
    {0, 0x63, 0x73},  //  10 Music Box: 37.0 -> 37.0 dB², semitone 0.918 -> 0.918, phrases' loudness 1.727 -> 1.727
    {0, 0xF4, 0xE5},  //  11 Vibraphone: 12.7 -> 12.7 dB², semitone 0.926 -> 0.926, phrases' loudness 1.800 -> 1.800
    {0, 0x75, 0x56},  //  12 Marimba: 39.3 -> 2.8 dB², semitone 0.923 -> 0.970, phrases' loudness 1.138 -> 1.930
    {0, 0xF6, 0x98},  //  13 Xylophone: 17.8 -> 4.9 dB², semitone 0.232 -> 0.221, phrases' loudness 1.478 -> 1.771
    {0, 0x81, 0x52},  //  14 Tubular Bells: 27.3 -> 17.6 dB², semitone 0.698 -> 0.680, phrases' loudness 1.733 -> 1.785
    {0, 0xE0, 0x05},  //  15 Dulcimer: 95.9 -> 27.3 dB², semitone 0.619 -> 0.612, phrases' loudness 0.462 -> 1.765
    {1, 0x72, 0xA8},  //  16 Drawbar Organ: 29.5 -> 3.1 dB², semitone 0.473 -> 0.517, phrases' loudness 1.806 -> 1.885
    {1, 0x71, 0x18},  //  17 Percussive Organ: 27.2 -> 3.1 dB², semitone 0.794 -> 0.803, phrases' loudness 1.591 -> 1.783
    {1, 0xB6, 0x18},  //  18 Rock Organ: 18.5 -> 3.4 dB², semitone 0.492 -> 0.497, phrases' loudness 1.556 -> 1.645
    {1, 0x60, 0x05},  //  19 Church Organ: 14.4 -> 14.4 dB², semitone 0.549 -> 0.549, phrases' loudness 1.778 -> 1.778
    {1, 0x66, 0x07},  //  20 Reed Organ: 10.3 -> 2.6 dB², semitone 0.796 -> 0.813, phrases' loudness 1.923 -> 1.964
    {1, 0x66, 0x06},  //  21 Accordion: 23.0 -> 23.0 dB², semitone 0.538 -> 0.538, phrases' loudness 1.866 -> 1.866
    {1, 0x52, 0x17},  //  22 Harmonica: 98.4 -> 3.3 dB², semitone 0.655 -> 0.840, phrases' loudness 1.130 -> 1.791
    {1, 0x66, 0x17},  //  23 Tango Accordion: 8.7 -> 8.7 dB², semitone 0.733 -> 0.733, phrases' loudness 1.860 -> 1.860
    {0, 0xD2, 0x72},  //  24 Acoustic Guitar (nylon): 39.5 -> 39.5 dB², semitone 0.629 -> 0.629, phrases' loudness 1.840 -> 1.840
    {0, 0xD2, 0x73},  //  25 Acoustic Guitar (steel): 21.9 -> 21.9 dB², semitone 0.755 -> 0.755, phrases' loudness 1.837 -> 1.837
    {0, 0xF2, 0xA6},  //  26 Electric Guitar (jazz): 33.8 -> 33.8 dB², semitone 0.500 -> 0.500, phrases' loudness 1.812 -> 1.812
    {0, 0xF4, 0xC6},  //  27 Electric Guitar (clean): 36.7 -> 36.7 dB², semitone 0.525 -> 0.525, phrases' loudness 1.631 -> 1.631
    {0, 0xF6, 0x25},  //  28 Electric Guitar (muted): 59.5 -> 59.5 dB², semitone 0.509 -> 0.509, phrases' loudness 1.520 -> 1.520
    {1, 0x6F, 0x18},  //  29 Overdriven Guitar: 18.1 -> 4.0 dB², semitone 0.733 -> 0.804, phrases' loudness 1.337 -> 1.816
    {1, 0xF2, 0x0A},  //  30 Distortion Guitar: 21.7 -> 21.7 dB², semitone 0.676 -> 0.676, phrases' loudness 1.442 -> 1.442
    {1, 0x72, 0x0B},  //  31 Guitar harmonics: 10.7 -> 6.4 dB², semitone 0.892 -> 0.878, phrases' loudness 1.368 -> 1.598
    {0, 0x82, 0x66},  //  32 Acoustic Bass: 37.0 -> 37.0 dB², semitone 0.824 -> 0.824, phrases' loudness 1.841 -> 1.841
    {1, 0x7F, 0x19},  //  33 Electric Bass (finger): 16.9 -> 5.2 dB², semitone 0.547 -> 0.570, phrases' loudness 1.281 -> 1.650
    {1, 0x96, 0x08},  //  34 Electric Bass (pick): 32.0 -> 25.1 dB², semitone 0.660 -> 0.644, phrases' loudness 1.296 -> 1.523
    {0, 0x91, 0xE6},  //  35 Fretless Bass: 25.1 -> 25.1 dB², semitone 0.796 -> 0.796, phrases' loudness 1.810 -> 1.810
    {0, 0xF3, 0xB6},  //  36 Slap Bass 1: 37.0 -> 37.0 dB², semitone 0.649 -> 0.649, phrases' loudness 1.781 -> 1.781
    {0, 0xF3, 0xB7},  //  37 Slap Bass 2: 10.0 -> 10.0 dB², semitone 0.395 -> 0.395, phrases' loudness 1.799 -> 1.799
    {0, 0xF5, 0x95},  //  38 Synth Bass 1: 16.8 -> 16.8 dB², semitone 0.889 -> 0.889, phrases' loudness 1.800 -> 1.800
    {0, 0xF2, 0x96},  //  39 Synth Bass 2: 40.7 -> 40.7 dB², semitone 0.608 -> 0.608, phrases' loudness 1.663 -> 1.663
    {1, 0x74, 0x06},  //  40 Violin: 25.6 -> 10.4 dB², semitone 0.802 -> 0.822, phrases' loudness 1.390 -> 1.639
    {1, 0x7F, 0x17},  //  41 Viola: 35.8 -> 10.2 dB², semitone 0.846 -> 0.837, phrases' loudness 0.994 -> 1.340
    {1, 0x42, 0x26},  //  42 Cello: 67.9 -> 24.9 dB², semitone 0.832 -> 0.830, phrases' loudness 0.276 -> 1.408
    {1, 0x52, 0x15},  //  43 Contrabass: 55.2 -> 55.2 dB², semitone 0.645 -> 0.645, phrases' loudness 1.013 -> 1.013
    {1, 0x70, 0x55},  //  44 Tremolo Strings: 29.4 -> 18.9 dB², semitone 0.807 -> 0.829, phrases' loudness 1.449 -> 1.513
    {1, 0xFD, 0xAC},  //  45 Pizzicato Strings: 39.8 -> 39.8 dB², semitone 0.891 -> 0.891, phrases' loudness 1.101 -> 1.101
    {0, 0xC4, 0x26},  //  46 Orchestral Harp: 20.9 -> 20.9 dB², semitone 0.884 -> 0.884, phrases' loudness 1.518 -> 1.518
    {0, 0xB0, 0x04},  //  47 Timpani: 10.0 -> 10.0 dB², semitone 0.607 -> 0.607, phrases' loudness 1.859 -> 1.859
    {1, 0x70, 0xE5},  //  48 String Ensemble 1: 38.8 -> 14.1 dB², semitone 0.830 -> 0.828, phrases' loudness 1.151 -> 1.532
    {1, 0x43, 0xE5},  //  49 String Ensemble 2: 82.1 -> 82.1 dB², semitone 0.887 -> 0.887, phrases' loudness 0.610 -> 0.610
    {1, 0x70, 0x14},  //  50 SynthStrings 1: 100.4 -> 9.7 dB², semitone 0.918 -> 0.905, phrases' loudness 0.461 -> 1.211
    {1, 0x84, 0x04},  //  51 SynthStrings 2: 34.4 -> 8.6 dB², semitone 0.814 -> 0.854, phrases' loudness 0.892 -> 1.589
    {0, 0x70, 0x44},  //  52 Choir Aahs: 59.6 -> 12.4 dB², semitone 0.600 -> 0.612, phrases' loudness 0.784 -> 1.254
    {0, 0x72, 0x86},  //  53 Voice Oohs: 29.8 -> 14.6 dB², semitone 0.598 -> 0.652, phrases' loudness 1.681 -> 1.745
    {1, 0x80, 0x14},  //  54 Synth Voice: 97.9 -> 15.1 dB², semitone 0.667 -> 0.651, phrases' loudness 0.738 -> 1.602
    {0, 0x96, 0x46},  //  55 Orchestra Hit: 62.0 -> 62.0 dB², semitone 0.499 -> 0.499, phrases' loudness 1.035 -> 1.035
    {1, 0x93, 0x17},  //  56 Trumpet: 48.3 -> 3.2 dB², semitone 0.621 -> 0.722, phrases' loudness 1.560 -> 1.610
    {1, 0x52, 0x39},  //  57 Trombone: 30.3 -> 30.3 dB², semitone 0.710 -> 0.710, phrases' loudness 1.663 -> 1.663
    {1, 0x71, 0x27},  //  58 Tuba: 33.3 -> 7.2 dB², semitone 0.840 -> 0.840, phrases' loudness 0.531 -> 1.156
    {1, 0x71, 0x08},  //  59 Muted Trumpet: 20.8 -> 3.8 dB², semitone 0.534 -> 0.522, phrases' loudness 1.772 -> 1.851
    {1, 0xAA, 0x0A},  //  60 French Horn: 44.9 -> 44.9 dB², semitone 0.764 -> 0.764, phrases' loudness 0.605 -> 0.605
    {1, 0x52, 0x36},  //  61 Brass Section: 23.6 -> 23.6 dB², semitone 0.765 -> 0.765, phrases' loudness 1.397 -> 1.397
    {1, 0x81, 0x86},  //  62 SynthBrass 1: 17.9 -> 17.9 dB², semitone 0.913 -> 0.913, phrases' loudness 1.850 -> 1.850
    {1, 0x90, 0x05},  //  63 SynthBrass 2: 33.0 -> 33.0 dB², semitone 0.798 -> 0.798, phrases' loudness 1.754 -> 1.754
    {0, 0x70, 0xE6},  //  64 Soprano Sax: 18.2 -> 18.2 dB², semitone 0.758 -> 0.758, phrases' loudness 1.929 -> 1.929
    {0, 0x70, 0xE6},  //  65 Alto Sax: 17.2 -> 17.2 dB², semitone 0.709 -> 0.709, phrases' loudness 1.898 -> 1.898
    {0, 0x70, 0xE6},  //  66 Tenor Sax: 19.2 -> 19.2 dB², semitone 0.463 -> 0.463, phrases' loudness 1.886 -> 1.886
    {1, 0x74, 0x47},  //  67 Baritone Sax: 100.9 -> 76.2 dB², semitone 0.499 -> 0.508, phrases' loudness 0.335 -> 0.543
    {1, 0x8B, 0x07},  //  68 Oboe: 10.1 -> 10.1 dB², semitone 0.638 -> 0.638, phrases' loudness 1.675 -> 1.675
    {1, 0x5F, 0x28},  //  69 English Horn: 39.3 -> 14.0 dB², semitone 0.658 -> 0.656, phrases' loudness 1.388 -> 1.504
    {1, 0x80, 0x07},  //  70 Bassoon: 12.5 -> 12.5 dB², semitone 0.558 -> 0.558, phrases' loudness 1.639 -> 1.639
    {1, 0x51, 0x0A},  //  71 Clarinet: 6.6 -> 6.6 dB², semitone 0.812 -> 0.812, phrases' loudness 1.757 -> 1.757
    {1, 0x65, 0x06},  //  72 Piccolo: 32.2 -> 32.2 dB², semitone 0.967 -> 0.967, phrases' loudness 1.671 -> 1.671
    {1, 0x5F, 0x17},  //  73 Flute: 43.2 -> 14.1 dB², semitone 0.745 -> 0.736, phrases' loudness 1.091 -> 1.388
    {1, 0x52, 0x18},  //  74 Recorder: 21.2 -> 3.7 dB², semitone 0.822 -> 0.847, phrases' loudness 1.708 -> 1.842
    {1, 0x55, 0x08},  //  75 Pan Flute: 19.4 -> 5.9 dB², semitone 0.961 -> 0.963, phrases' loudness 1.651 -> 1.825
    {1, 0x55, 0x27},  //  76 Blown Bottle: 46.0 -> 15.7 dB², semitone 0.077 -> 0.071, phrases' loudness 0.979 -> 1.367
    {1, 0x45, 0x37},  //  77 Shakuhachi: 54.0 -> 11.2 dB², semitone 0.950 -> 0.970, phrases' loudness 1.120 -> 1.642
    {1, 0x71, 0x36},  //  78 Whistle: 52.5 -> 20.9 dB², semitone 0.984 -> 0.984, phrases' loudness 0.656 -> 1.635
    {1, 0x68, 0x06},  //  79 Ocarina: 9.2 -> 9.2 dB², semitone 0.955 -> 0.955, phrases' loudness 1.557 -> 1.557
    {0, 0x42, 0xF3},  //  80 Lead 1 (square): 107.7 -> 107.7 dB², semitone 0.339 -> 0.339, phrases' loudness 1.360 -> 1.360
    {1, 0x90, 0x77},  //  81 Lead 2 (sawtooth): 28.5 -> 5.6 dB², semitone 0.501 -> 0.491, phrases' loudness 1.749 -> 1.861
    {1, 0x76, 0x34},  //  82 Lead 3 (calliope): 71.3 -> 13.7 dB², semitone 0.827 -> 0.841, phrases' loudness 0.778 -> 1.617
    {1, 0x87, 0x06},  //  83 Lead 4 (chiff): 20.7 -> 20.7 dB², semitone 0.926 -> 0.926, phrases' loudness 1.769 -> 1.769
    {0, 0xF1, 0x77},  //  84 Lead 5 (charang): 45.9 -> 7.1 dB², semitone 0.313 -> 0.341, phrases' loudness 1.614 -> 1.665
    {1, 0x71, 0x15},  //  85 Lead 6 (voice): 83.4 -> 16.5 dB², semitone 0.513 -> 0.556, phrases' loudness 0.907 -> 1.642
    {1, 0x26, 0x13},  //  86 Lead 7 (fifths): 44.5 -> 44.5 dB², semitone 0.460 -> 0.460, phrases' loudness 1.867 -> 1.867
    {1, 0x52, 0x35},  //  87 Lead 8 (bass + lead): 90.5 -> 90.5 dB², semitone 0.608 -> 0.608, phrases' loudness 1.501 -> 1.501
    {1, 0x82, 0x45},  //  88 Pad 1 (new age): 44.6 -> 44.6 dB², semitone 0.908 -> 0.908, phrases' loudness 1.284 -> 1.284
    {1, 0x30, 0x15},  //  89 Pad 2 (warm): 96.0 -> 33.6 dB², semitone 0.848 -> 0.848, phrases' loudness 0.170 -> 0.954
    {0, 0x81, 0xF4},  //  90 Pad 3 (polysynth): 34.6 -> 12.5 dB², semitone 0.731 -> 0.725, phrases' loudness 1.218 -> 1.325
    {0, 0x63, 0x46},  //  91 Pad 4 (choir): 85.8 -> 85.8 dB², semitone 0.809 -> 0.809, phrases' loudness 1.178 -> 1.178
    {1, 0x82, 0x14},  //  92 Pad 5 (bowed): 59.0 -> 10.1 dB², semitone 0.720 -> 0.702, phrases' loudness 0.992 -> 1.432
    {1, 0x30, 0x15},  //  93 Pad 6 (metallic): 83.6 -> 83.6 dB², semitone 0.631 -> 0.631, phrases' loudness 0.612 -> 0.612
    {1, 0x81, 0x13},  //  94 Pad 7 (halo): 124.1 -> 12.7 dB², semitone 0.844 -> 0.860, phrases' loudness 0.416 -> 0.888
    {1, 0x70, 0x53},  //  95 Pad 8 (sweep): 166.0 -> 14.5 dB², semitone 0.695 -> 0.719, phrases' loudness -0.018 -> 0.763
    {0, 0xEC, 0x74},  //  96 FX 1 (rain): 74.0 -> 42.3 dB², semitone 0.286 -> 0.269, phrases' loudness 1.084 -> 1.349
    {1, 0x00, 0x48},  //  97 FX 2 (soundtrack): 129.1 -> 38.2 dB², semitone 0.551 -> 0.564, phrases' loudness 0.148 -> 0.493
    {1, 0xD3, 0x73},  //  98 FX 3 (crystal): 82.0 -> 12.3 dB², semitone 0.915 -> 0.923, phrases' loudness 0.813 -> 1.567
    {1, 0x82, 0x73},  //  99 FX 4 (atmosphere): 99.1 -> 6.6 dB², semitone 0.787 -> 0.816, phrases' loudness 0.526 -> 1.189
    {1, 0x82, 0x23},  // 100 FX 5 (brightness): 100.9 -> 4.0 dB², semitone 0.650 -> 0.640, phrases' loudness 1.013 -> 1.665
    {1, 0x50, 0x21},  // 101 FX 6 (goblins): 223.0 -> 63.2 dB², semitone 0.495 -> 0.538, phrases' loudness -0.149 -> 0.667
    {1, 0xF0, 0x45},  // 102 FX 7 (echoes): 94.5 -> 94.5 dB², semitone 0.498 -> 0.498, phrases' loudness 0.902 -> 0.902
    {0, 0x71, 0x23},  // 103 FX 8 (sci-fi): 106.6 -> 17.6 dB², semitone 0.810 -> 0.829, phrases' loudness -0.553 -> 0.220
    {0, 0x75, 0x33},  // 104 Sitar: 28.9 -> 13.8 dB², semitone 0.487 -> 0.499, phrases' loudness 1.702 -> 1.761
    {0, 0xF8, 0x35},  // 105 Banjo: 36.5 -> 36.5 dB², semitone 0.471 -> 0.471, phrases' loudness 1.570 -> 1.570
    {0, 0xF8, 0xFB},  // 106 Shamisen: 73.0 -> 73.0 dB², semitone 0.450 -> 0.450, phrases' loudness 0.430 -> 0.430
    {0, 0xF4, 0xF5},  // 107 Koto: 11.5 -> 11.5 dB², semitone 0.804 -> 0.804, phrases' loudness 1.871 -> 1.871
    {0, 0xFF, 0x76},  // 108 Kalimba: 63.6 -> 2.7 dB², semitone 0.467 -> 0.503, phrases' loudness 1.532 -> 1.873
    {1, 0x80, 0x05},  // 109 Bag pipe: 10.3 -> 10.3 dB², semitone 0.678 -> 0.678, phrases' loudness 1.501 -> 1.501
    {1, 0x5F, 0x17},  // 110 Fiddle: 34.3 -> 8.0 dB², semitone 0.731 -> 0.730, phrases' loudness 1.298 -> 1.410
    {1, 0x80, 0x05},  // 111 Shanai: 15.5 -> 15.5 dB², semitone 0.658 -> 0.658, phrases' loudness 1.843 -> 1.843
    {0, 0xF3, 0x53},  // 112 Tinkle Bell: 14.1 -> 14.1 dB², semitone 0.286 -> 0.286, phrases' loudness 1.913 -> 1.913
    {0, 0x85, 0x54},  // 113 Agogo: 16.0 -> 1.5 dB², semitone 0.692 -> 0.828, phrases' loudness 1.717 -> 1.973
    {0, 0xA5, 0xA7},  // 114 Steel Drums: 59.2 -> 16.1 dB², semitone 0.674 -> 0.655, phrases' loudness 0.563 -> 1.389
    {0, 0xF5, 0x7F},  // 115 Woodblock: 11.9 -> 11.9 dB², semitone 0.176 -> 0.176, phrases' loudness 1.729 -> 1.729
    {0, 0xD6, 0x4F},  // 116 Taiko Drum: 52.1 -> 52.1 dB², semitone 0.562 -> 0.562, phrases' loudness 1.204 -> 1.204
    {0, 0xF4, 0xB5},  // 117 Melodic Tom: 32.2 -> 3.4 dB², semitone 0.070 -> 0.112, phrases' loudness 1.791 -> 1.959
    {1, 0x56, 0xB7},  // 118 Synth Drum: 178.8 -> 25.3 dB², semitone 0.198 -> 0.182, phrases' loudness 0.843 -> 1.617
    {0, 0x04, 0x2D},  // 119 Reverse Cymbal: 250.1 -> 104.1 dB², semitone 0.380 -> 0.387, phrases' loudness -0.759 -> 0.404
    {0, 0xAF, 0xF0},  // 120 Guitar Fret Noise: 77.3 -> 77.3 dB², semitone 0.651 -> 0.651, phrases' loudness 0.869 -> 0.869
    {1, 0x65, 0xB6},  // 121 Breath Noise: 155.7 -> 20.0 dB², semitone 0.534 -> 0.536, phrases' loudness 1.029 -> 1.355
    {1, 0x9E, 0x85},  // 122 Seashore: 159.7 -> 53.1 dB², semitone 0.886 -> 0.877, phrases' loudness -0.377 -> 0.076
    {1, 0x0F, 0x0B},  // 123 Bird Tweet: 217.2 -> 113.5 dB², semitone 0.510 -> 0.627, phrases' loudness 0.046 -> 0.669
    {1, 0x9E, 0x27},  // 124 Telephone Ring: 47.3 -> 11.2 dB², semitone 0.391 -> 0.373, phrases' loudness 1.078 -> 1.132
    {0, 0xA5, 0x6B},  // 125 Helicopter: 152.2 -> 152.2 dB², semitone 0.661 -> 0.661, phrases' loudness 0.851 -> 0.851
    {1, 0xF8, 0x88},  // 126 Applause: 200.1 -> 65.9 dB², semitone 0.878 -> 0.863, phrases' loudness -0.535 -> 0.368
    {0, 0xF6, 0x8F},  // 127 Gunshot: 50.5 -> 50.5 dB², semitone 0.460 -> 0.460, phrases' loudness -0.139 -> -0.139
};

}  // namespace fmquill
