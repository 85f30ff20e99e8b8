// A real program for the updater's tests: it starts, says so and ends with 0. Copies of it
// with different bytes appended stand for the old and the new release.
#include <cstdio>

int main() {
    std::puts("started");
    return 0;
}
