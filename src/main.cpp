#include "host/startup.h"

// The program takes no arguments and reads no settings: everything it needs
// is compiled in.
static int program_entry()
{
    qv::run();
    return 0;
}

int main()
{
    return program_entry();
}
