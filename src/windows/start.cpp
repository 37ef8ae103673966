// The Windows start-up in place of the C runtime's: the process starts here, runs the core's
// main() and leaves through ExitProcess with its status.  KERNEL32.dll is the only DLL it needs.
#include <windows.h>

// The core's main(), by its symbol: ISO C++ lets no program call main by name.  The symbol of a C
// name carries the target's prefix (_ on i686, none on x86-64).
#define AHORA_STRING(name) #name
#define AHORA_SYMBOL(prefix, name) AHORA_STRING(prefix) name
extern "C" int ahora_main() __asm__(AHORA_SYMBOL(__USER_LABEL_PREFIX__, "main"));

// GCC calls __main first thing in main() on Windows, for the C runtime to run the global
// constructors; the program has none.
extern "C" void __main() {}

// The entry point that the link names (-e): Windows calls it with no arguments, and the program
// reads none.
extern "C" [[noreturn]] void ahora_start() { ExitProcess(static_cast<UINT>(ahora_main())); }
