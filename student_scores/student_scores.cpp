// Fills an array of two student records from the keyboard and lists them back.
#include <cstdio>
#include <cstdlib>
#include <iostream>
using namespace std;

struct student {
    char name[15];
    int math;
};

int main()
{
    student s[2] = {};  // a name or score that no read stores lists as empty or 0

    for (int i = 0; i <= 1; i++) {
        cout << "Student's name:";
        cin.getline(s[i].name, 15);
        cout << "Math score:";
        int score = 0;
        if (cin >> score)  // a failed read must leave math as it was
            s[i].math = score;
        getchar();  // drop the character that ended the score, normally the line feed
    }

    cout << "\n**** Output ****\n";
    for (int i = 0; i <= 1; i++) {
        cout << "Student's name:" << s[i].name << endl;
        cout << "Math score=" << s[i].math << endl;
    }

    cout << flush;  // all of our text comes before the pause's prompt
    system("PAUSE");
    return 0;
}
