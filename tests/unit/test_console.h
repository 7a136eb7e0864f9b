// Test support: hands the log another console for the length of a scope and
// puts the one it found back when the scope ends.
#pragma once
#include <cstdio>

#include "frame/common.h"

class cConsoleScope {
public:
	// The stream counts as a terminal when isatty says so.
	explicit cConsoleScope(FILE* H_console) { logSetConsole(H_console); }
	// The stream counts as a terminal when B_terminal says so.
	cConsoleScope(FILE* H_console, bool B_terminal) { logSetConsole(H_console, B_terminal); }
	~cConsoleScope() { logSetConsole(H_found, B_foundTerminal); }
	cConsoleScope(const cConsoleScope&)            = delete;
	cConsoleScope& operator=(const cConsoleScope&) = delete;

private:
	FILE* H_found         = logConsole();
	bool  B_foundTerminal = logConsoleIsTerminal();
};
