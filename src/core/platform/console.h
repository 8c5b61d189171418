#pragma once

#include <cstdio>

// The console a program writes to: no Qt, so that every system's side is tested on its own.
// posix/console.cpp and win/console.cpp define these.
namespace morvane {

// Whether `out` is a terminal (a console on Windows) rather than a file or a pipe.
bool is_terminal(std::FILE* out);
// The width of the terminal behind `out` in columns; 80 when it does not tell.
int terminal_width(std::FILE* out);
// Lets the console behind `out` understand the cursor movements of a live view (Windows;
// terminals elsewhere always do).
void enable_terminal_sequences(std::FILE* out);
// Makes the console show this program's output as UTF-8 (Windows; elsewhere the terminal
// decides).
void use_utf8_console_output();

} // namespace morvane
