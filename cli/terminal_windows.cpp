#include <io.h>
#include <windows.h>

#include "terminal.h"

namespace {

// NUL is a character device too, but no console.
bool console(std::FILE* f) {
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))), &mode) != 0;
}

}  // namespace

// A process has one console.
bool same_terminal(std::FILE* a, std::FILE* b) {
    return a != nullptr && b != nullptr && console(a) && console(b);
}
