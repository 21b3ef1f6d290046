// Passes a whole record to a function by value: func changes its own copy only.
#include "mydata.h"
#include <cstdlib>
#include <iostream>
using namespace std;

// The apostrophe is a Big5 character, the two bytes A1 A6. A hex escape takes
// every hex digit after it: "\xA6s" is safe only because 's' is not one.
void func(mydata data)
{
    data.age += 10;
    cout << "In func()," << data.name << "\xA1\xA6s age is " << data.age << endl;
}

int main()
{
    mydata data = {"Tina Ho", 5};

    cout << "\n before process... \n";
    cout << "In main()," << data.name << "\xA1\xA6s age is " << data.age;
    cout << "\n\n after process... \n";
    func(data);
    cout << "In main()," << data.name << "\xA1\xA6s age is " << data.age;

    cout << flush;  // the last line has no line end: show it before the pause's prompt
    system("pause");
    return 0;
}
