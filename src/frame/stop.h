// A run stopped by a signal, as the log and the halts see it.  The handler
// that ends the process (frame/process.h) declares the stop first; from then
// on the process only waits for that handler to end it.
#pragma once

// For a signal handler that ends the process: declares the run stopped.
// From then on no message of any thread reaches the console or the log (a
// message being written is let end first, for a second at most), so that the
// handler's notice (logFromSignal) is the last line of both; and a halt, a
// failure of a pool thread or an exit on another thread waits for the
// handler to end the process (awaitDeclaredStop) instead of ending it with
// its own status.  Async-signal-safe: no lock, no allocation.  False when a
// stop was declared already: the handler that declared it ends the process.
bool declareStop();
bool stopDeclared();
// When a stop was declared, waits for good: its handler ends the process.
void awaitDeclaredStop();
