// Given, precompiled, to a program whose every source includes <iostream>:
// the headers the lessons use. libc++'s <iostream> includes the other two
// itself, so such a program sees nothing through this that it would not see
// without it.
#include <cstdio>
#include <cstdlib>
#include <iostream>
