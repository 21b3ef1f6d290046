// The record that record_by_value and member_args hand to their func.
#ifndef MYDATA_H
#define MYDATA_H

struct mydata {
    char name[15];
    int age;
};

#endif
