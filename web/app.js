// The page: songs chosen go through the queue to the worker, which runs
// fmquill's core; each gets the core's result line and its files in the
// results, all of them in one zip, and the song selected plays as the
// chip and as its MIDI file over a piano roll. A MIDI file chosen goes
// back to a RIX song, with the bank chosen beside it.
import { setUpChoosing } from './choose.js';
import { Client } from './client.js';
import { Player } from './playback.js';
import { Request } from './protocol.js';
import { Queue } from './queue.js';
import { Results } from './results.js';
import { wavSeconds } from './wav.js';
import { save, zipOf } from './zip.js';

const $ = (id) => document.getElementById(id);

const client = new Client();
const results = new Results({ container: $('results'), progress: $('progress'), saveAll: $('download-all') });
const queue = new Queue(client, results);

client.onlost = (why) => {
  $('progress').textContent = `轉換程式停止了（${why}），請重新載入頁面。`;
};

// The worker renders both, as WAV files offered in the song's row.
async function render(song) {
  const r = song.result;
  const [bytes, midi, bank] = await Promise.all([
    song.source.arrayBuffer(),
    r.midi.arrayBuffer(),
    r.hasBank ? r.bank.arrayBuffer() : new ArrayBuffer(0),
  ]);
  const reply = await client.request(Request.listen, { song: bytes, midi, bank }, [bytes, midi, bank]);
  const wavs = results.offerAudio(song, reply.chipWav, reply.midiWav);
  return { ...wavs, seconds: wavSeconds(reply.chipWav) };
}

const player = new Player(
  {
    listen: $('listen'),
    title: $('listen-title'),
    playChip: $('play-chip'),
    playMidi: $('play-midi'),
    pause: $('pause'),
    position: $('position'),
    clock: $('clock'),
    note: $('listen-note'),
    roll: $('roll'),
    legend: $('legend'),
  },
  render,
);
results.onselect = (song) => player.select(song);
// The first song converted is selected, for the roll and the players.
queue.onconverted = (song) => {
  if (player.selected === null) player.select(song);
};

setUpChoosing({
  filesInput: $('files'),
  folderInput: $('folder'),
  dropZone: $('drop'),
  pick: (names) => client.request(Request.pick, { names }).then((reply) => reply.keep),
  add: async (files) => {
    const mode = $('mode').value;
    // Should the worker have stopped, nothing is paired: each file then
    // gets its row and the line saying so.
    const banks = await client
      .request(Request.pair, { names: files.map((f) => f.name) })
      .then((reply) => reply.banks, () => files.map(() => -1));
    queue.add(files, mode, banks);
  },
});

$('download-all').addEventListener('click', () => {
  zipOf(results.converted()).then(
    (zip) => save(zip, 'fmquill.zip'),
    (err) => {
      $('progress').textContent = `無法做出 zip：${err.message}`;
    },
  );
});
