// The piano roll: time across, pitch up, a colour per channel, the drums
// in a row of their own at the bottom, and the playhead.
import { kDrumChannel, kRollStride } from './constants.js';

const kChannelColours = ['#e6194b', '#3cb44b', '#ffe119', '#4363d8', '#f58231', '#911eb4', '#46f0f0',
  '#f032e6', '#bcf60c', '#fabebe', '#008080', '#e6beff', '#9a6324', '#fffac8', '#800000', '#aaffc3'];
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
    g.fillStyle = kChannelColours[channel % 16];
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
