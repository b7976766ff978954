#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "cli/console.h"

namespace {

// The code page to put back; 0 when there is none.
std::atomic<UINT> saved_code_page{0};

bool is_console(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

void use_utf8_console() {
    bool console = false;
    for (std::FILE* stream : {stdout, stderr}) {
        const int fd = _fileno(stream);
        if (!is_console(fd)) continue;
        // Some C runtimes pass text-mode console output through their own locale (Latin-1
        // in the C locale); binary mode hands the console the bytes as they are. Unbuffered,
        // a character's bytes could reach the console one by one and not be understood.
        _setmode(fd, _O_BINARY);
        std::setvbuf(stream, nullptr, _IOFBF, BUFSIZ);
        console = true;
    }
    if (!console) return;
    const UINT code_page = GetConsoleOutputCP();
    if (code_page == 0 || code_page == CP_UTF8) return;
    if (!SetConsoleOutputCP(CP_UTF8)) return;
    saved_code_page = code_page;
    std::atexit(restore_console);
}

void restore_console() {
    std::fflush(nullptr);
    const UINT code_page = saved_code_page.exchange(0);
    if (code_page != 0) SetConsoleOutputCP(code_page);
}
