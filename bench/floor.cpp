// The floor of a whole run, as a program of its own: load a song with
// AdPlug's RIX player on a CEmuopl and call update() until it ends, and
// nothing else. bench/run.sh counts its instructions against the fmquill
// binary's for the same song.
//
//   fmquill_floor SONG.RIX
#include <adplug/emuopl.h>
#include <adplug/rix.h>

#include <memory>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  CEmuopl opl(44100, true, false);
  const std::unique_ptr<CPlayer> player(CrixPlayer::factory(&opl));
  if (!player || !player->load(argv[1], CProvider_Filesystem())) return 1;
  long ticks = 0;
  while (ticks < 2'000'000 && player->update()) ++ticks;
  return 0;
}
