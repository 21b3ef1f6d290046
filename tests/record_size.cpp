// Prints the record's layout, as the README describes it: the name's bytes,
// the padding after it, the age's bytes, and the size that a call by value
// copies. Built with each compiler and for each target the tests check.
#include "mydata.h"
#include <cstddef>
#include <iostream>

int main()
{
    std::cout << sizeof(mydata::name) << ' ' << offsetof(mydata, age) - sizeof(mydata::name) << ' '
              << sizeof(mydata::age) << ' ' << sizeof(mydata) << '\n';
    return 0;
}
