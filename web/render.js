// The MIDI file played by FluidSynth (through js-synthesizer) with its
// bank, in the worker: reverb and chorus off as the command line's
// fidelity figures are measured, to the end of the file or maxSeconds.
/* global JSSynth */
import { kSampleRate } from './constants.js';

let ready = null;

// 16-bit interleaved stereo samples and their frame count.
export async function renderMidi(midi, bank, maxSeconds) {
  ready = ready || JSSynth.waitForReady();
  await ready;
  const synth = new JSSynth.Synthesizer();
  synth.init(kSampleRate, { reverbActive: false, chorusActive: false });
  try {
    await synth.loadSFont(bank.buffer.slice(bank.byteOffset, bank.byteOffset + bank.length));
    await synth.addSMFDataToPlayer(midi.buffer.slice(midi.byteOffset, midi.byteOffset + midi.length));
    await synth.playPlayer();
    const block = 4096;
    const chunks = [];
    let frames = 0;
    while (synth.isPlayerPlaying() && frames < maxSeconds * kSampleRate) {
      const left = new Float32Array(block);
      const right = new Float32Array(block);
      synth.render([left, right]);
      chunks.push([left, right]);
      frames += block;
    }
    const pcm = new Int16Array(2 * frames);
    let at = 0;
    for (const [left, right] of chunks) {
      for (let i = 0; i < block; ++i) {
        pcm[at++] = Math.max(-32768, Math.min(32767, Math.round(left[i] * 32767)));
        pcm[at++] = Math.max(-32768, Math.min(32767, Math.round(right[i] * 32767)));
      }
    }
    return { pcm, frames };
  } finally {
    synth.close();
  }
}
