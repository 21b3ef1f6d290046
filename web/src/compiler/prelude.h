// Given, precompiled, to a program whose every source includes <iostream>:
// the headers the lessons use. libc++'s <iostream> includes the other two
// itself, so such a program sees nothing through this that it would not see
// without it.
#include <cstdio>
#include <cstdlib>
#include <iostream>

// Never called, and named as the implementation's own: what it uses is
// instantiated once, here, and not again by every program that writes or reads
// these kinds (each such template costs a compile tens of milliseconds).
inline void __records_instantiated()
{
    std::cout << "" << 'c' << true << 1 << 1u << 1l << 1ul << 1ll << 1ull << 1.0 << 1.0f << (const void *)nullptr
              << std::endl << std::flush;
    std::string s;
    std::cout << s;
    std::cin >> s;
    std::getline(std::cin, s);
    s = s + s + "" + 'c';
    s += "";
    s += 'c';
    (void)(s == s && s == "" && s < s && s != s);
    char c[2];
    std::cin.getline(c, 2);
    std::cin >> c[0];
    int i;
    double d;
    std::cin >> i >> d;
    std::cin.get();
    std::cin.ignore();
}
