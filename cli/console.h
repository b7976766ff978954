#pragma once
// The console shows the converter's UTF-8 text as it is.

#ifdef _WIN32
// Sets the console's output code page to UTF-8 until the process ends; the console's own
// code page is put back at exit (restore_console() does it at once). No console: nothing.
void use_utf8_console();
void restore_console();
#else
// Terminals take the bytes as they are.
inline void use_utf8_console() {}
inline void restore_console() {}
#endif
