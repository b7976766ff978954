#pragma once
// The console: UTF-8 text as it is, and (Windows) its interrupts.

#ifdef _WIN32
// Sets the console's output code page to UTF-8 until the process ends; the console's own
// code page is put back at exit (restore_console() does it at once). No console: nothing.
void use_utf8_console();
void restore_console();
// Ctrl+C, Ctrl+Break, a closed console window, logoff and shutdown undo the unfinished
// destination and end the process with 128 + the number of the matching POSIX signal
// (SIGINT, SIGINT, SIGHUP, SIGTERM); once the outcome is settled they are let go.
void handle_console_events();
#else
// Terminals take the bytes as they are.
inline void use_utf8_console() {}
inline void restore_console() {}
#endif
