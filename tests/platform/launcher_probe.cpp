// Started by the launch command's test as a copy named like the installed program: waits for
// one line on its standard input, so that the test can replace its file meanwhile, then
// prints the program that the launch command names.
#include <iostream>
#include <string>

#include "desktop/platform/autostart.hpp"

int main() {
    std::string line;
    std::getline(std::cin, line);
    std::cout << zantrel::launcher().words.at(0) << std::endl;
    return 0;
}
