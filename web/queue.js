// The queue: files go to the worker one at a time, in the order chosen,
// so that only one file's bytes are read and in flight at once however
// many were chosen, and a request to listen waits for one conversion at
// most. A MIDI file goes with the bank chosen beside it, which gets no
// row of its own.
import { Request } from './protocol.js';

export class Queue {
  constructor(client, results) {
    this.client = client;
    this.results = results;
    this.waiting = [];
    this.busy = false;
    this.onconverted = () => {};
  }

  // banks: per file, the index among files of its bank, or -1.
  add(files, mode, banks = files.map(() => -1)) {
    const taken = new Set(banks.filter((b) => b >= 0));
    files.forEach((file, i) => {
      if (taken.has(i)) return;
      const entry = this.results.pending(file, mode);
      entry.bank = banks[i] >= 0 ? files[banks[i]] : null;
      this.waiting.push(entry);
    });
    this.pump();
  }

  async pump() {
    if (this.busy) return;
    this.busy = true;
    while (this.waiting.length > 0) await this.convert(this.waiting.shift());
    this.busy = false;
  }

  async convert(entry) {
    // A file that cannot be read (gone since it was chosen, refused) is
    // sent without bytes: the core gives it its line.
    const bytes = this.client.lost === null ? await entry.file.arrayBuffer().catch(() => null) : null;
    // A bank that cannot be read is as none beside the MIDI file.
    const bank = bytes && entry.bank ? await entry.bank.arrayBuffer().catch(() => null) : null;
    const sent = performance.now();
    let reply;
    try {
      reply = await this.client.request(
        Request.convert,
        { name: entry.file.name, mode: entry.mode, bytes, bank },
        [bytes, bank].filter((b) => b),
      );
    } catch (err) {
      this.results.fail(entry, `轉換程式出錯：${err.message}`);
      return;
    }
    const song = this.results.finish(entry, reply.results, performance.now() - sent);
    if (song) this.onconverted(song);
  }
}
