// How far one stepped run is stepped: past this many steps it stops stepping,
// and only Continue goes on.
export const stepLimit = 100000;
