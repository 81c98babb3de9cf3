// The piano roll: time across, pitch up, a colour per channel, the drums
// in a row of their own at the bottom, and the playhead; under it, the
// legend of the file's tracks in their channels' colours.
import { kDrumChannel, kRollStride } from './constants.js';

const kChannelColours = ['#e6194b', '#3cb44b', '#ffe119', '#4363d8', '#f58231', '#911eb4', '#46f0f0',
  '#f032e6', '#bcf60c', '#fabebe', '#008080', '#e6beff', '#9a6324', '#fffac8', '#800000', '#aaffc3'];
export const channelColour = (channel) => kChannelColours[channel % 16];
const kDrumRow = 40; // pixels for the drums
const kDrumLanes = 8; // drum notes share the row's lanes by note number

// Draws result's notes over totalTicks, the playhead at nowTicks; an
// empty roll without a result.
export function drawRoll(canvas, result, totalTicks, nowTicks) {
  const g = canvas.getContext('2d');
  g.fillStyle = '#111';
  g.fillRect(0, 0, canvas.width, canvas.height);
  if (!result) return;
  const { roll } = result;
  let lo = 127;
  let hi = 0;
  for (let i = 0; i < roll.length; i += kRollStride) {
    if (roll[i] === kDrumChannel) continue;
    lo = Math.min(lo, roll[i + 1]);
    hi = Math.max(hi, roll[i + 1]);
  }
  if (lo > hi) [lo, hi] = [60, 72];
  const melodicHeight = canvas.height - kDrumRow - 4;
  const rowHeight = melodicHeight / (hi - lo + 1);
  const x = (ticks) => (ticks / totalTicks) * canvas.width;
  g.fillStyle = '#222';
  g.fillRect(0, canvas.height - kDrumRow, canvas.width, kDrumRow);
  for (let i = 0; i < roll.length; i += kRollStride) {
    const [channel, note, on, off] = [roll[i], roll[i + 1], roll[i + 2], roll[i + 3]];
    const end = off < 0 ? result.ticks : off;
    g.fillStyle = channelColour(channel);
    if (channel === kDrumChannel) {
      const lane = kDrumRow / kDrumLanes;
      g.fillRect(x(on), canvas.height - kDrumRow + (note % kDrumLanes) * lane, Math.max(2, x(end) - x(on)), lane);
    } else {
      const y = melodicHeight - (note - lo + 1) * rowHeight;
      g.fillRect(x(on), y, Math.max(1, x(end) - x(on)), Math.max(1, rowHeight - 1));
    }
  }
  g.fillStyle = '#fff';
  g.fillRect(x(nowTicks), 0, 2, canvas.height);
}

// Where a click on the roll falls, as a fraction of its width.
export function clickedAt(canvas, e) {
  const r = canvas.getBoundingClientRect();
  return (e.clientX - r.left) / r.width;
}

// The tracks of a MIDI file that play, in the file's order: each named by
// its Track Name, on the channel of its first channel message, which is
// the one the roll draws its notes on (a track of the full file keeps to
// one channel). A track without a name or without a note of its own (the
// conductor's, the plain file's one) is none of the legend's. What a
// file cut short still holds is read; nothing past it.
export function rollTracks(midi) {
  const tracks = [];
  const u32 = (at) => ((midi[at] << 24) | (midi[at + 1] << 16) | (midi[at + 2] << 8) | midi[at + 3]) >>> 0;
  const text = new TextDecoder();
  for (let at = 0; at + 8 <= midi.length; at += 8 + u32(at + 4)) {
    if (String.fromCharCode(...midi.subarray(at, at + 4)) !== 'MTrk') continue;
    const end = Math.min(midi.length, at + 8 + u32(at + 4));
    let p = at + 8;
    const number = () => {
      let v = 0;
      let b = 0x80;
      while (b & 0x80 && p < end) {
        b = midi[p++];
        v = v * 128 + (b & 0x7f);
      }
      return v;
    };
    let name = '';
    let channel = -1;
    let running = 0;
    while (p < end && (name === '' || channel < 0)) {
      number(); // the delta time
      let status = midi[p];
      if (status & 0x80) {
        ++p;
      } else if (running) {
        status = running;
      } else {
        break;
      }
      if (status === 0xff) {
        const type = midi[p++];
        const length = number();
        if (p + length > end) break;
        if (type === 0x03 && name === '') name = text.decode(midi.subarray(p, p + length));
        p += length;
        running = 0;
      } else if (status === 0xf0 || status === 0xf7) {
        p += number();
        running = 0;
      } else {
        running = status;
        if (channel < 0) channel = status & 0x0f;
        p += (status & 0xe0) === 0xc0 ? 1 : 2;
      }
    }
    if (name !== '' && channel >= 0) tracks.push({ name, channel });
  }
  return tracks;
}

// The legend: an item for each of tracks, its name after a swatch of its
// channel's colour; hidden without tracks.
export function drawLegend(list, tracks) {
  list.replaceChildren(...tracks.map(({ name, channel }) => {
    const item = document.createElement('li');
    item.dataset.channel = channel;
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.background = channelColour(channel);
    item.append(swatch, name);
    return item;
  }));
  list.hidden = tracks.length === 0;
}
