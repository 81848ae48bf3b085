// Process entry: the command line has the first word.
#include <cstdio>

int main(int, char**) {
    std::puts("Tessaro 2.4: the command line is not built yet.");
    return 0;
}
