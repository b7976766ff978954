// Runs mot2hex on this console with the console's output code page at 437 and reports the
// code page while the run is in progress and after it has ended. The source is a named pipe
// held open by this program, so the run is surely in progress when the first is read.
// usage: console_probe MOT2HEX DESTINATION
// Prints "during <code page>" and "after <code page>"; the exit status is mot2hex's.

#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: console_probe MOT2HEX DESTINATION\n", stderr);
        return 2;
    }
    if (!SetConsoleOutputCP(437)) {
        std::fputs("console_probe: no console\n", stderr);
        return 3;
    }
    const std::string pipe_name =
        "\\\\.\\pipe\\talvane-console-probe-" + std::to_string(GetCurrentProcessId());
    const HANDLE pipe = CreateNamedPipeA(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return 4;

    std::string command =
        std::string("\"") + argv[1] + "\" \"" + pipe_name + "\" \"" + argv[2] + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return 5;
    // mot2hex sets the code page before it opens its source.
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 6;
    const UINT during = GetConsoleOutputCP();

    const char source[] = "S10500100102E7\nS9030000FC\n";
    DWORD written = 0;
    WriteFile(pipe, source, sizeof source - 1, &written, nullptr);
    CloseHandle(pipe);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    std::printf("during %u\nafter %u\n", during, GetConsoleOutputCP());
    return static_cast<int>(status);
}
