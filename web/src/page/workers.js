// @ts-check
// A worker watched from the moment it is made: a script that fails to load (a
// 404, the network gone) or never comes (a server that takes the request and
// does not answer) is heard at once, not when the first message to it goes
// unanswered; and so is its end on its own, where the browser has Web Locks
// (shared/alive.js).
import { fetchTimeout } from '../shared/limits.js';

/**
 * @typedef {{ worker: Worker, ready: Promise<void>, ended: Promise<void>, loaded: boolean }} Watched
 * ready rejects with 'failed' or 'timeout'; ended resolves when the worker
 * is gone, by its own end or by terminate().
 */

/** @returns {Watched} */
export function startWorker(url, options = {}) {
  const worker = new Worker(url, options);
  /** @type {(gone: void) => void} */
  let end = () => {};
  const ended = new Promise((resolve) => (end = resolve));
  /** @type {Watched} */
  const watched = { worker, ready: Promise.resolve(), ended, loaded: false };
  watched.ready = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject('timeout'), fetchTimeout);
    const heard = (/** @type {MessageEvent<any>} */ { data }) => {
      if (!(data && typeof data === 'object' && 'loaded' in data)) return;
      clearTimeout(timer);
      worker.removeEventListener('message', heard);
      watched.loaded = true;
      resolve();
      if (data.loaded) navigator.locks.request(data.loaded, () => end()).catch(() => {});
    };
    worker.addEventListener('message', heard);
    worker.addEventListener('error', () => {
      clearTimeout(timer);
      reject('failed');
    }, { once: true });
  });
  watched.ready.catch(() => end());
  return watched;
}

