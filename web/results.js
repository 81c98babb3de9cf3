// The results: a row for each file chosen, waiting until the worker has
// converted it, then a row for each line the core gave it (a RIX song
// gives one; an archive of songs one for each entry, then its summary),
// with links to what was made. A MIDI file gives the RIX song written
// back from it, played with the MIDI file beside it.
import { kConverted } from './constants.js';
import { rollTracks } from './roll.js';

// The name at the end of a path: an archive's files are named in the
// folder archive mode makes ("MUS-mid/MUS-007.mid"), as the zip holds
// them, and saved alone under their own name.
export const baseName = (path) => path.slice(path.lastIndexOf('/') + 1);

// A link offering bytes as a file named name, in place of the row's
// link of the same class, whose object URL goes with it. Returns the
// Blob, which the page keeps in place of the bytes, so that a batch of
// many banks need not stay in the page's own memory.
export function offerFile(row, cls, name, bytes, type) {
  const blob = new Blob([bytes], { type });
  const a = document.createElement('a');
  a.className = cls;
  a.download = name;
  a.href = URL.createObjectURL(blob);
  a.textContent = name;
  const old = row.querySelector(`a.${cls}`);
  if (old) {
    URL.revokeObjectURL(old.href);
    old.replaceWith(a);
  } else {
    row.append(a);
  }
  return blob;
}

function newRow(name, text, state) {
  const row = document.createElement('div');
  row.className = 'result';
  row.dataset.name = name;
  row.dataset.state = state;
  const line = document.createElement('span');
  line.className = 'line';
  line.textContent = text;
  row.append(line);
  return row;
}

export class Results {
  // container holds the rows; progress shows the count; saveAll is
  // enabled while there is something to save.
  constructor({ container, progress, saveAll }) {
    this.container = container;
    this.progressText = progress;
    this.saveAll = saveAll;
    this.waiting = 0;
    this.finished = 0;
    this.songs = new WeakMap(); // row -> the song it shows
    this.onselect = () => {};
  }

  // A waiting row for file, to be converted in mode; returns its entry.
  pending(file, mode) {
    const entry = { file, mode, row: newRow(file.name, `  [……]  ${file.name}`, 'pending') };
    this.container.append(entry.row);
    ++this.waiting;
    this.progress();
    return entry;
  }

  // The worker's results for entry, ms after it was sent: the first in
  // the entry's row, the others in rows after it. A song is what a row
  // offers to listen to: its result and the bytes it came from. Returns
  // the first song converted, if any.
  finish(entry, results, ms) {
    let at = entry.row;
    const songs = [];
    results.forEach((result, i) => {
      const row = i === 0 ? entry.row : newRow(entry.file.name, '', 'pending');
      if (i > 0) at.after(row);
      at = row;
      // An archive's entry plays from its own bytes within the archive.
      const source = result.end > 0 ? entry.file.slice(result.start, result.end) : entry.file;
      const song = { name: result.name || entry.file.name, source, mode: entry.mode, result, row, audio: null };
      row.querySelector('.line').textContent = result.line.replace(/\n$/, '');
      result.back = result.rix.length > 0;
      if (result.rc === kConverted && result.back) {
        // The song written plays on the chip; the MIDI file chosen, through
        // its bank where that gave the patches.
        result.rix = offerFile(row, 'rix', baseName(result.rixName), result.rix, 'application/octet-stream');
        song.source = result.rix;
        result.hasBank = result.ownBank;
        result.midi = entry.file;
        result.bank = result.ownBank ? entry.bank : null;
        // Its roll is the written song's notes as the core hands them, in
        // no file whose tracks the legend could name.
        result.tracks = [];
      } else if (result.rc === kConverted) {
        result.hasBank = result.bank.length > 0;
        result.tracks = rollTracks(result.midi);
        result.midi = offerFile(row, 'mid', baseName(result.midiName), result.midi, 'audio/midi');
        result.bank = result.hasBank
          ? offerFile(row, 'sf2', baseName(result.bankName), result.bank, 'audio/x-soundfont')
          : null;
      }
      if (result.rc === kConverted) {
        row.addEventListener('click', (e) => {
          if (e.target.tagName !== 'A') this.onselect(song);
        });
      }
      if (ms !== undefined) row.dataset.ms = ms.toFixed(1);
      row.dataset.state = 'done';
      this.songs.set(row, song);
      songs.push(song);
    });
    this.settle();
    return songs.find((song) => song.result.rc === kConverted) || null;
  }

  // entry could not be converted at all, for why; its row says so.
  fail(entry, why) {
    entry.row.querySelector('.line').textContent = `  [失敗]  ${entry.file.name}（${why}）`;
    entry.row.dataset.state = 'done';
    this.settle();
  }

  settle() {
    --this.waiting;
    ++this.finished;
    this.progress();
  }

  // Every converted song, in the order of the rows.
  converted() {
    return [...this.container.children]
      .map((row) => this.songs.get(row))
      .filter((song) => song && song.result.rc === kConverted);
  }

  // The song's two renderings as WAV links in its row, named after its
  // MIDI file (the way back's, after its song); returns their Blobs, the
  // MIDI file's null when empty.
  offerAudio(song, chipWav, midiWav) {
    const { result } = song;
    const stem = result.back ? baseName(result.rixName).replace(/\.RIX$/, '') : baseName(result.midiName).replace(/\.mid$/, '');
    return {
      chip: offerFile(song.row, 'chip-wav', `${stem}-chip.wav`, chipWav, 'audio/wav'),
      midi: midiWav.length > 0 ? offerFile(song.row, 'midi-wav', `${stem}-midi.wav`, midiWav, 'audio/wav') : null,
    };
  }

  progress() {
    const { waiting, finished } = this;
    this.progressText.textContent =
      waiting > 0 ? `轉換中 ${finished} / ${finished + waiting}` : finished > 0 ? `完成 ${finished} 個` : '';
    this.saveAll.disabled = this.converted().length === 0;
  }
}
