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
  const body = response.body?.pipeThrough(
    new TransformStream({
      transform(chunk, stream) {
        wait();
        stream.enqueue(chunk);
      },
      flush: () => clearTimeout(timer),
    }),
  );
  if (!body) clearTimeout(timer);
  const { status, statusText, headers } = response;
  return { response: new Response(body ?? null, { status, statusText, headers }), timedOut: () => timedOut };
}

