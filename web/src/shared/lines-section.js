// The name of the section of a program's lines (compiler/lines.js), which
// the runner reads.
export const linesSection = '.debug_records_lines';
