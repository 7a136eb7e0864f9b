// Test support: hands the log another console for the length of a scope and
// puts the one it found back when the scope ends.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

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

// What F writes to a console that counts as a terminal (B_terminal) or not.
inline std::string consoleText(bool B_terminal, const std::function<void()>& F) {
	FILE* H = tmpfile();
	{
		cConsoleScope X_console(H, B_terminal);
		F();
	}
	std::string S_text;
	fflush(H);
	rewind(H);
	for (int C; (C = fgetc(H)) != EOF;) S_text += (char)C;
	fclose(H);
	return S_text;
}
