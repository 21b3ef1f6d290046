/* A build tool that only tells its version: enough for Windows' CMake to take
   it as Ninja or as MinGW's make, so that configuring a preset under Wine goes
   on to the compiler search. VERSION is given when it is built. */
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        puts(VERSION);
        return 0;
    }
    fputs("a stand-in that only answers --version\n", stderr);
    return 1;
}
