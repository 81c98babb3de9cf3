// The page's side of its worker: starts it, sends requests, and matches
// each reply to its request as a promise. A worker that fails as a whole
// (a script that will not load, an error nothing caught) fails every
// request waiting and every later one, so that no row waits forever.
import { Reply, kBoot } from './protocol.js';

// The one-file page's worker starts as these few lines, made from a Blob.
// Opened from disk, a browser refuses a worker's script by file URL, and
// Chromium refuses a worker's importScripts() of Blob URLs the page made;
// both accept Blob URLs the worker makes itself. So the page sends the
// texts of the worker's scripts, and the worker runs each from a Blob URL
// of its own, in order; the last one, the worker proper, takes over its
// messages.
const kBootSource = `'use strict';
self.onmessage = (e) => {
  if (!e.data || e.data.type !== '${kBoot}') return;
  for (const text of e.data.scripts) {
    const url = URL.createObjectURL(new Blob([text], { type: 'text/javascript' }));
    try {
      self.importScripts(url);
    } finally {
      URL.revokeObjectURL(url);
    }
  }
};
`;

function startWorker() {
  // The one-file page holds the worker's scripts as text, in the order
  // they run; the served site has them as files beside the page.
  const inlined = [...document.querySelectorAll('script[data-worker-script]')];
  if (inlined.length === 0) return new Worker('worker.js');
  // The boot's URL stays for the page's life: a worker may fetch its
  // script after the constructor has returned.
  const worker = new Worker(URL.createObjectURL(new Blob([kBootSource], { type: 'text/javascript' })));
  worker.postMessage({ type: kBoot, scripts: inlined.map((s) => s.textContent) });
  return worker;
}

export class Client {
  constructor() {
    this.waiting = new Map(); // id -> { ok, fail }
    this.nextId = 0;
    this.lost = null; // why the worker stopped, once it has
    this.onlost = () => {};
    this.worker = startWorker();
    this.worker.onmessage = (e) => this.answer(e.data);
    this.worker.onerror = (e) => {
      e.preventDefault();
      this.lose(e.message || '轉換程式無法執行');
    };
    this.worker.onmessageerror = () => this.lose('轉換程式的回覆無法讀取');
  }

  // Sends a request of type with fields, the buffers of transfer handed
  // over; resolves with the reply, or fails with an Error.
  request(type, fields, transfer = []) {
    if (this.lost !== null) return Promise.reject(new Error(this.lost));
    const id = this.nextId++;
    return new Promise((ok, fail) => {
      this.waiting.set(id, { ok, fail });
      try {
        this.worker.postMessage({ type, id, ...fields }, transfer);
      } catch (err) {
        this.waiting.delete(id);
        fail(err);
      }
    });
  }

  answer(msg) {
    const waiter = this.waiting.get(msg.id);
    if (!waiter) return;
    this.waiting.delete(msg.id);
    if (msg.type === Reply.failed) waiter.fail(new Error(msg.message));
    else waiter.ok(msg);
  }

  lose(why) {
    if (this.lost !== null) return;
    this.lost = why;
    this.worker.terminate();
    for (const { fail } of this.waiting.values()) fail(new Error(why));
    this.waiting.clear();
    this.onlost(why);
  }
}
