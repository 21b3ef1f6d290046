// Passes a record's members to a function: the name by its address, the age by value.
#include "mydata.h"
#include <cstdlib>
#include <iostream>
using namespace std;

void func(char* name, int age)
{
    age += 10;
    cout << "In func()," << name << "'s age is " << age << endl << endl;
}

int main()
{
    mydata data = {"Tina Ho", 5};

    cout << "\n before process... \n";
    cout << "In main()," << data.name << "'s age is " << data.age << endl;
    cout << "\n after process... \n";
    func(data.name, data.age);
    cout << "In main()," << data.name << "'s age is " << data.age << endl;

    system("pause");
    return 0;
}
