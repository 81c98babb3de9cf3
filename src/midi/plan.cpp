/*
 * Fills the plan one field at a time from the song, each on its own except the tracks, which build
 * on the presets.
 */
#include "midi/plan.h"

#include "midi/kit.h"

namespace fmquill {

Plan make_plan(const FullSong& song, bool own_bank, VoiceChip* analysis, TimbreCache* cache) {
  Plan plan;
  plan.own_bank = own_bank;
  plan.presets = patch_presets(song, analysis, own_bank, cache);
  plan.kit_program = own_bank && !song.drum_sounds.empty() ? kKitProgram : -1;
  plan.drum_keys = kit_keys(song, own_bank);
  plan.tempo = tempo_map(song, own_bank);
  // Must come after patch_presets: any earlier, plan.presets would still be empty.
  plan.tracks = track_layout(song, plan.presets);
  plan.key = key_signature(song);
  return plan;
}

}  // namespace fmquill
