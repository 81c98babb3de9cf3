// Every MIDI file and bank converted, and every RIX song written back
// from a MIDI file, in one zip. Of two songs that give the same names
// (FOO.RIX and FOO.rix), the later one's files are kept, as folder mode
// leaves them.
/* global JSZip */

export function zipOf(songs) {
  const zip = new JSZip();
  for (const { result } of songs) {
    if (result.back) {
      zip.file(result.rixName, result.rix);
      continue;
    }
    zip.file(result.midiName, result.midi);
    if (result.hasBank) zip.file(result.bankName, result.bank);
  }
  return zip.generateAsync({ type: 'blob' });
}

// The zip offered last; its object URL goes when another replaces it.
let offered = null;

export function save(blob, name) {
  if (offered) URL.revokeObjectURL(offered);
  offered = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = offered;
  a.download = name;
  a.click();
}
