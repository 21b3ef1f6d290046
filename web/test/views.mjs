// What the memory view shows, as the tests expect it in Node and in the page:
// record_by_value once func's age += 10 has run, each address as ADDR.
export const atAgePlusTen = [
  'main, line 22',
  '  data: mydata at ADDR, 20 bytes',
  '    name = "Tina Ho"',
  '    padding, 1 byte',
  '    age = 5',
  'func, line 12',
  '  data: mydata at ADDR, 20 bytes',
  '    name = "Tina Ho"',
  '    padding, 1 byte',
  '    age = 15',
];
export const anyAddress = (line) => line.replace(/0x[0-9a-f]+/, 'ADDR');
export const everyAddress = (line) => line.replace(/0x[0-9a-f]+/g, 'ADDR');
