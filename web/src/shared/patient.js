// A fetch that gives up on a server that took the request and says nothing:
// after fetchTimeout without a byte, its headers' or its body's (not after a
// time in all, so that a big file on a slow line still comes).
import { fetchTimeout } from './limits.js';

// Resolves to { response, timedOut }: timedOut() says whether its body was
// cut by the time-out; a fetch given up before its answer rejects with an
// Error whose fault is 'timeout'.
export async function patient(url, init = {}) {
  const controller = new AbortController();
  let timer = null;
  let timedOut = false;
  const wait = () => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, fetchTimeout);
  };
  wait();
  let response;
  try {
    response = await fetch(url, { ...init, signal: controller.signal });
  } catch (e) {
    clearTimeout(timer);
    throw timedOut ? Object.assign(new Error(`${url}: no answer`), { fault: 'timeout' }) : e;
  }
  // Its bytes watched through a clone, and the response itself given back,
  // with its address: Chromium's code cache keys a module compiled from it by
  // that (a response made here has none, and nothing compiled from it is kept).
  const watched = response.body ? response.clone().body.getReader() : null;
  if (!watched) clearTimeout(timer);
  const watch = async () => {
    for (let read = await watched.read(); !read.done; read = await watched.read()) wait();
    clearTimeout(timer);
  };
  if (watched) watch().catch(() => clearTimeout(timer));
  return { response, timedOut: () => timedOut };
}
