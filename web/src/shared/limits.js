// How far one stepped run is stepped: past this many steps it stops stepping,
// and only Continue goes on.
export const stepLimit = 100000;
// How long a fetch of the page's may go without a byte (its answer's headers
// or the next piece of its body), and a worker without starting, before the
// page gives it up as a server that took the request and will not answer.
export const fetchTimeout = 15000;
