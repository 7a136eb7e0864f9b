/*
 * Formats trace lines into a caller's buffer and later replays them to the log; S_func is kept as
 * a bare pointer, so its string must outlive the buffer.
 */
#include "analyses/genetest/verbose_trace.h"

#include <cstdarg>

void traceLine(VerboseTrace* Xp_trace, const char* S_func, const char* S_fmt, ...) {
	if (!Xp_trace) return;
	va_list X_args;
	va_start(X_args, S_fmt);
	Xp_trace->push_back({S_func, strFormatV(S_fmt, X_args)});
	va_end(X_args);
}

void logTrace(const VerboseTrace& X_trace) {
	for (const VerboseLine& X : X_trace) logVerbose(1, X.S_func, "%s", X.S_text.c_str());
}
