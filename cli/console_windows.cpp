#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "console.h"
#include "talvane/front_end.h"

using talvane::RunSignals;
using talvane::SignalsHeld;

namespace {

// The code page to put back; 0 when there is none.
std::atomic<UINT> saved_code_page{0};
// The run the handler undoes; set before the handler is installed.
std::atomic<const RunSignals*> run_signals{nullptr};

bool is_console(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

void restore_code_page() {
    const UINT code_page = saved_code_page.exchange(0);
    if (code_page != 0) SetConsoleOutputCP(code_page);
}

// Runs on a thread of its own while the conversion may be writing.
BOOL WINAPI on_console_event(DWORD event) {
    int sig = 15;                                                     // SIGTERM: logoff, shutdown
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) sig = 2;  // SIGINT
    if (event == CTRL_CLOSE_EVENT) sig = 1;                           // SIGHUP
    // Waits for a step of the destination in progress, and keeps the next one from starting.
    SignalsHeld held;
    // The outcome is settled: the run ends as it would have, with its own status.
    const RunSignals* signals = run_signals.load();
    if (signals != nullptr && !signals->abandon()) return TRUE;
    restore_code_page();
    ExitProcess(static_cast<UINT>(128 + sig));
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
    restore_code_page();
}

void open_closed_streams() {}

void handle_signals(const RunSignals& signals) {
    run_signals.store(&signals);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}
