// Prints the folder the kit reads its icons from, as a program in this program's place sees it:
// a test copies it next to an installed program.
#include <cstdio>

#include "icons.hpp"

int main() {
    std::puts(kit::icons::icon_dir().c_str());
    return 0;
}
