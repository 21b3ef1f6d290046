// The handlers of the compiler's checks (compiler.js links exactly these), and
// the kind of fault each found, which the page says in words (the i18n
// tables' `fault`): a null pointer or an index is SIGSEGV's, 139.
export const faults = {
  __ubsan_handle_type_mismatch_v1_abort: 'nullPointer',
  __ubsan_handle_out_of_bounds_abort: 'index',
  // A division by zero (/ and %, the check that stops) and of the lowest
  // value by -1 (the overflow check, which returns) end by SIGFPE, 136.
  __ubsan_handle_divrem_overflow_abort: 'divisionByZero',
  __ubsan_handle_divrem_overflow: 'divisionOverflow',
  // A function that returns a value run to its end with no return (the
  // check gives the function's first line): Clang's program aborts there, 134.
  __ubsan_handle_missing_return: 'missingReturn',
  // An overflow of +, - or * wraps round natively, and the program runs on.
  __ubsan_handle_add_overflow: null,
  __ubsan_handle_sub_overflow: null,
  __ubsan_handle_mul_overflow: null,
  __ubsan_handle_negate_overflow: null,
};

/**
 * A crash as the run hands it to the page, which says it in words: the kind of
 * fault (one of the checks' above; stackOverflow, outOfMemory, aborted, memory,
 * doubleDelete, thrown (with the exception's type) or nullFunction for a trap;
 * trap, with the engine's own message, for any other), and where a check
 * found it, or the program's own line on a trap's stack, the line of the file.
 * @typedef {{ kind: string, line?: number, file?: string, message?: string, type?: string }} Fault
 */

// A fault's file is named only where it is a header: the program's own source
// goes without saying.
export const named = (file) => (file && !/\.(cpp|cc|cxx)$/.test(file) ? file : '');
