// The handlers of the compiler's checks (compiler.js links exactly these), and
// what each found: a null pointer or an index is SIGSEGV's, 139.
export const faults = {
  __ubsan_handle_type_mismatch_v1_abort: 'a null pointer used',
  __ubsan_handle_out_of_bounds_abort: 'index past the end of an array',
  // A division by zero (/ and %, the check that stops) and of the lowest
  // value by -1 (the overflow check, which returns) end by SIGFPE, 136.
  __ubsan_handle_divrem_overflow_abort: 'division by zero',
  __ubsan_handle_divrem_overflow: 'division overflow, the lowest value divided by -1',
  // A function that returns a value run to its end with no return (the
  // check gives the function's first line): Clang's program aborts there, 134.
  __ubsan_handle_missing_return: 'a function that returns a value ran to its end with no return',
  // An overflow of +, - or * wraps round natively, and the program runs on.
  __ubsan_handle_add_overflow: null,
  __ubsan_handle_sub_overflow: null,
  __ubsan_handle_mul_overflow: null,
  __ubsan_handle_negate_overflow: null,
};
