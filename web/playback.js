// Listening: the song selected, rendered by the worker as the chip plays
// it and, with a bank, as FluidSynth plays its MIDI file; one position
// for both and a switch between them that keeps it; the roll follows.
import { kMaxListenSeconds, kSampleRate, kTicksPerSecond } from './constants.js';
import { clickedAt, drawLegend, drawRoll } from './roll.js';
import { decodeWav } from './wav.js';

const kNoBankNote = '這個模式的 MIDI 檔是給 General MIDI 合成器用的，沒有音色庫，所以這裡只播晶片原音。';
// A MIDI file written back without a bank of fmquill's beside it.
const kNoOwnBankNote = '這個 MIDI 檔旁邊沒有 fmquill 寫的音色庫，所以這裡只播寫出的 RIX 在晶片上的聲音。';
const aloneNote = (song) => (song.result.back ? kNoOwnBankNote : kNoBankNote);

const clock = (s) => `${Math.floor(s / 60)}:${String(Math.floor(s % 60)).padStart(2, '0')}`;

export class Player {
  // ui: the listening section's elements; render(song) resolves with
  // { chip, midi, seconds }: the two renderings' WAV Blobs (midi null
  // without a bank) and the chip's length.
  constructor(ui, render) {
    this.ui = ui;
    this.render = render;
    this.selected = null;
    this.context = null;
    this.source = null; // the AudioBufferSourceNode playing, if any
    this.playing = null; // 'chip' or 'midi'
    this.startedAt = 0; // context time at which position 0 would have played
    this.position = 0; // seconds, while paused
    ui.playChip.addEventListener('click', () => this.play('chip'));
    ui.playMidi.addEventListener('click', () => this.play('midi'));
    ui.pause.addEventListener('click', () => this.stop());
    ui.position.addEventListener('input', () => this.seek((ui.position.value / 1000) * this.duration()));
    ui.roll.addEventListener('click', (e) => this.seek(clickedAt(ui.roll, e) * this.duration()));
    const frame = () => {
      if (this.playing) this.tick();
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }

  // Only the song selected keeps its audio decoded; the others keep
  // their WAV files as Blobs, read again if they are selected again.
  select(song) {
    const { ui } = this;
    if (this.selected) {
      this.selected.row.classList.remove('selected');
      if (this.selected !== song && this.selected.audio) {
        this.selected.audio.wav = null;
        this.selected.audio.buffers = {};
      }
    }
    this.stop();
    this.selected = song;
    this.position = 0;
    song.row.classList.add('selected');
    ui.listen.hidden = false;
    ui.title.textContent = song.name;
    drawLegend(ui.legend, song.result.tracks);
    ui.playMidi.disabled = true;
    ui.playChip.disabled = true;
    ui.note.textContent = song.result.hasBank ? '正在算出晶片與 MIDI 的聲音……' : `正在算出晶片的聲音……（${aloneNote(song)}）`;
    this.tick();
    // One rendering per song, however often it is selected meanwhile.
    song.rendering = song.rendering || this.render(song);
    song.rendering
      .then(async (audio) => {
        song.audio = song.audio || { ...audio, wav: null, buffers: {} };
        if (song !== this.selected) return;
        if (!song.audio.wav) {
          const [chip, midi] = await Promise.all([song.audio.chip.arrayBuffer(),
            song.audio.midi ? song.audio.midi.arrayBuffer() : new ArrayBuffer(0)]);
          song.audio.wav = { chip: new Uint8Array(chip), midi: new Uint8Array(midi) };
        }
        if (song === this.selected) this.ready(song);
      })
      .catch((err) => {
        song.rendering = null;
        if (song === this.selected) ui.note.textContent = `無法算出聲音：${err.message}`;
      });
  }

  ready(song) {
    const { ui } = this;
    ui.playChip.disabled = false;
    ui.playMidi.disabled = song.audio.midi === null;
    const cut = song.result.ticks / kTicksPerSecond >= kMaxListenSeconds
      ? `（只算前 ${kMaxListenSeconds / 60} 分鐘）` : '';
    ui.note.textContent = song.audio.midi !== null ? `晶片原音與 MIDI＋音色庫可以隨時切換，位置不變。${cut}` : aloneNote(song);
    this.tick();
  }

  buffer(which) {
    const { audio } = this.selected;
    if (!audio.buffers[which]) audio.buffers[which] = decodeWav(this.context, audio.wav[which]);
    return audio.buffers[which];
  }

  duration() {
    const song = this.selected;
    if (!song) return 1;
    if (!song.audio) return Math.max(1, Math.min(kMaxListenSeconds, song.result.ticks / kTicksPerSecond));
    return Math.max(1, song.audio.seconds);
  }

  now() {
    return this.playing ? this.context.currentTime - this.startedAt : this.position;
  }

  stop() {
    if (this.source) {
      this.position = this.now();
      this.source.onended = null;
      this.source.stop();
      this.source.disconnect();
      this.source = null;
    }
    this.playing = null;
    this.ui.playChip.classList.remove('active');
    this.ui.playMidi.classList.remove('active');
  }

  // Plays which from the current position; a switch keeps the position.
  play(which) {
    const song = this.selected;
    if (!song || !song.audio || !song.audio.wav) return;
    this.context = this.context || new AudioContext({ sampleRate: kSampleRate });
    const at = Math.min(this.now(), this.duration());
    this.stop();
    this.position = at;
    const source = this.context.createBufferSource();
    source.buffer = this.buffer(which);
    source.connect(this.context.destination);
    source.onended = () => {
      this.stop();
      this.position = 0;
    };
    source.start(0, Math.min(at, source.buffer.duration));
    this.source = source;
    this.startedAt = this.context.currentTime - at;
    this.playing = which;
    this.ui[which === 'chip' ? 'playChip' : 'playMidi'].classList.add('active');
  }

  seek(seconds) {
    const which = this.playing;
    this.stop();
    this.position = Math.max(0, Math.min(seconds, this.duration()));
    if (which) this.play(which);
    this.tick();
  }

  tick() {
    const { ui } = this;
    const t = this.now();
    ui.clock.textContent = `${clock(t)} / ${clock(this.duration())}`;
    if (document.activeElement !== ui.position) ui.position.value = String(Math.round((1000 * t) / this.duration()));
    const result = this.selected ? this.selected.result : null;
    drawRoll(ui.roll, result, this.duration() * kTicksPerSecond, t * kTicksPerSecond);
  }
}
