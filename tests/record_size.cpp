// Prints the size of the record that a call by value copies, and where its age
// starts after the name: built with each compiler and for each target the
// tests check.
#include "mydata.h"
#include <cstddef>
#include <iostream>

int main()
{
    std::cout << sizeof(mydata) << ' ' << offsetof(mydata, age) << '\n';
    return 0;
}
