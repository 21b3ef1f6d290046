// Given to every program the page compiles, as a precompiled header: the
// headers the lessons use, and the console's system(), which the C library of
// WASI lacks. The page answers it: "pause" waits for a key.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#ifdef __cplusplus
extern "C"
#endif
    __attribute__((import_module("records"), import_name("system"))) int
    system(const char* command);
#ifdef __cplusplus
namespace std {
using ::system;
}
#endif
