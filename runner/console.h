// The user's answers on the console: the one-line prompt of step mode, of
// the pause command and of the pause at the end of a run.
#pragma once

// Prints "<...> " and reads a line: its last character upper-cased, 'A'
// for an empty line or the end of input. 0.
int ask_user(char& answer);

// Waits for a line from the user when KVTPAUSE is defined; 0.
int pause_if_requested();
