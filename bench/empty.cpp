// The cheapest process that the C library can start: it exits at once.  The benchmark's unit.
#include <unistd.h>

int main() { _exit(0); }
