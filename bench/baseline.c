/* The least a program can do that writes the same bytes through C standard
   I/O and makes the same system call: the yardstick for startup cost. */
#include <stdio.h>
#include <stdlib.h>

int main(void)
{
    fputs(TEXT, stdout);
    fflush(stdout);
    system(COMMAND);
    return 0;
}
