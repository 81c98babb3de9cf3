#!/bin/sh
# Holds the --full file's programs to those of another build, song by
# song, on General MIDI banks: each song's semitone / chroma / loudness
# against the chip (build-test/tests/fidelity_report -g), the other
# build's and this one's, then per bank the mean gain, the worst song of
# each measure and the songs that miss what a choice of programs must
# keep (semitone at least 0.05 above the other build's, chroma no more
# than 0.03 and loudness no more than 0.05 below it).
#
#   tests/tools/programs_report.sh OTHER_FMQUILL FOLDER [BANK.sf2...]
#
# OTHER_FMQUILL is typically a build whose timbre_programs returns the
# median rule's program for every patch; FOLDER holds the songs, for
# example those of `fidelity_report -m SEED COUNT FOLDER`. The banks
# default to FluidR3_GM, TimGM6mb and MuseScore's General MIDI bank,
# those of them that are installed. Run from the repository root, after
# building build-test/.
set -eu
[ $# -ge 2 ] || { echo "usage: $0 OTHER_FMQUILL FOLDER [BANK.sf2...]" >&2; exit 2; }
other=$(realpath "$1")
folder=$2
shift 2
report=build-test/tests/fidelity_report
[ -x "$report" ] || { echo "$0: no $report (build build-test first)" >&2; exit 1; }
if [ $# -eq 0 ]; then
  for bank in /usr/share/sounds/sf2/FluidR3_GM.sf2 /usr/share/sounds/sf2/TimGM6mb.sf2 \
      /usr/share/sounds/sf3/MuseScore_General_Lite.sf3; do
    [ -f "$bank" ] && set -- "$@" "$bank"
  done
fi
banks=
for bank in "$@"; do banks="$banks -g $bank"; done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Four songs at a time, each measured by both builds on every bank.
# shellcheck disable=SC2086
ls "$folder"/*.RIX "$folder"/*.rix 2>/dev/null | sort |
  xargs -P 4 -I{} "$report" -b "$other" $banks {} >"$tmp/other"
# shellcheck disable=SC2086
ls "$folder"/*.RIX "$folder"/*.rix 2>/dev/null | sort |
  xargs -P 4 -I{} "$report" $banks {} >"$tmp/this"
awk '
  function base(p) { sub(".*/", "", p); return p }
  FNR == NR { was[base($1) " " base($NF)] = $3 " " $5 " " $7; next }
  {
    key = base($1) " " base($NF)
    if (!(key in was)) next
    split(was[key], w, " ")
    bank = base($NF); song = base($1)
    ds = $3 - w[1]; dc = $5 - w[2]; dl = $7 - w[3]
    miss = ds < 0.05 || dc < -0.03 || dl < -0.05
    printf "%-28s %-24s %.3f / %.3f / %.3f -> %.3f / %.3f / %.3f  %+.3f %+.3f %+.3f%s\n",
           song, bank, w[1], w[2], w[3], $3, $5, $7, ds, dc, dl, miss ? "  misses" : ""
    n[bank]++; s[bank] += ds; c[bank] += dc; l[bank] += dl
    if (!(bank in ws) || ds < ws[bank]) { ws[bank] = ds; wss[bank] = song }
    if (!(bank in wc) || dc < wc[bank]) { wc[bank] = dc; wcs[bank] = song }
    if (!(bank in wl) || dl < wl[bank]) { wl[bank] = dl; wls[bank] = song }
    if (miss) { m[bank]++; missed[song] = 1 }
  }
  END {
    for (b in n) {
      printf "%s: %d songs, mean %+.3f / %+.3f / %+.3f; worst semitone %+.3f (%s), chroma %+.3f (%s), loudness %+.3f (%s); %d miss\n",
             b, n[b], s[b] / n[b], c[b] / n[b], l[b] / n[b], ws[b], wss[b], wc[b], wcs[b],
             wl[b], wls[b], m[b] + 0
    }
    k = 0
    for (x in missed) k++
    printf "songs that miss on some bank: %d\n", k
  }' "$tmp/other" "$tmp/this"
