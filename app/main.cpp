// The program velmora. Its start-up sequence (single instance, store, main window) is not
// built yet; until then the program only says so and ends.

#include <cstdio>

int main()
{
    std::fputs("Velmora: the program's start-up sequence is not built yet; nothing to show.\n", stderr);
    return 0;
}
