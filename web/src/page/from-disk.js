// @ts-check
// A page opened from the disk (file://) can fetch nothing and start no worker
// from a file: no compiler, no stepped build, the .wasm and the run worker's
// script each from a script of its own.
export const fromDisk = window.location.protocol === 'file:';
