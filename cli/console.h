#pragma once
// The console: standard streams that are open, UTF-8 text as it is, and the signals (Windows:
// the console's events) that end a run. console_posix.cpp and console_windows.cpp supply it.

namespace talvane {
class RunSignals;
}

// A closed standard stream is opened on the null device, so that no file opened later takes
// its number (and a destination naming standard output the source). POSIX only.
void open_closed_streams();
// Windows: sets the console's output code page to UTF-8 until the process ends; the console's
// own code page is put back at exit (restore_console() does it at once). No console, or
// POSIX (terminals take the bytes as they are): nothing.
void use_utf8_console();
void restore_console();
// Every signal that ends the process (POSIX: those of ending_signals(); Windows: Ctrl+C,
// Ctrl+Break, a closed console window, logoff and shutdown, as SIGINT, SIGINT, SIGHUP,
// SIGTERM) undoes the unfinished destination of the run that names `signals` and ends the
// process as the signal would (Windows: with 128 + its number); once the outcome is settled
// it is let go. A POSIX signal ignored at the start stays ignored; XFSZ and PIPE are ignored.
void handle_signals(const talvane::RunSignals& signals);
