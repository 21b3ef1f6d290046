// What a browser lacks for the three programs, given to Emscripten's linker
// with --js-library. The page (or the Node driver of the tests) hands in
// Module.records with three functions:
//   write(fd, bytes)  the program's raw output bytes, with nothing held back
//   read(max)         a Promise of at most `max` bytes of input; none at its end
//   pause()           a Promise that settles once the console's pause is over
// Reads are asynchronous in a browser, so the program waits in them through
// Asyncify (-sASYNCIFY, with these two imports in ASYNCIFY_IMPORTS). Once main
// has waited, Emscripten loses what it returns; so the host creates the module
// with noInitialRun, calls main through ccall(..., {async: true}) and passes
// its result to _exit, which flushes the streams and reports it to onExit.
mergeInto(LibraryManager.library, {
  fd_write: function (fd, iov, iovcnt, pnum) {
    if (fd !== 1 && fd !== 2) return 8; // EBADF: the programs open no files
    var total = 0;
    for (var i = 0; i < iovcnt; i++) {
      var ptr = HEAPU32[(iov + i * 8) >> 2];
      var len = HEAPU32[(iov + i * 8 + 4) >> 2];
      if (len > 0) Module['records'].write(fd, HEAPU8.slice(ptr, ptr + len));
      total += len;
    }
    HEAPU32[pnum >> 2] = total;
    return 0;
  },

  fd_read__deps: ['$Asyncify'],
  fd_read: function (fd, iov, iovcnt, pnum) {
    if (fd !== 0) return 8; // EBADF
    return Asyncify.handleSleep(function (wakeUp) {
      var want = 0;
      for (var i = 0; i < iovcnt; i++) want += HEAPU32[(iov + i * 8 + 4) >> 2];
      Module['records'].read(want).then(function (bytes) {
        var done = 0;
        for (var i = 0; i < iovcnt && done < bytes.length; i++) {
          var ptr = HEAPU32[(iov + i * 8) >> 2];
          var n = Math.min(HEAPU32[(iov + i * 8 + 4) >> 2], bytes.length - done);
          HEAPU8.set(bytes.subarray(done, done + n), ptr);
          done += n;
        }
        HEAPU32[pnum >> 2] = done;
        wakeUp(0);
      });
    });
  },

  // The console's command interpreter knows one command here, its pause, in
  // either case. Anything else fails as it would with no shell at all.
  system__deps: ['$Asyncify'],
  system: function (command) {
    if (!command) return 0; // no command interpreter to speak of
    if (UTF8ToString(command).toLowerCase() !== 'pause') return 127 << 8;
    return Asyncify.handleSleep(function (wakeUp) {
      Module['records'].pause().then(function () {
        wakeUp(0);
      });
    });
  },
});
