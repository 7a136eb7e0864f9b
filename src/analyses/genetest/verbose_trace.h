// The --verbose lines of a gene's tests.  The tests of a gene may run on a
// pool thread; they collect their lines here, and the run writes them to the
// log on the calling thread in gene order, so that the lines of one gene stay
// together and the log does not depend on the thread count.
#pragma once
#include <string>
#include <vector>

#include "frame/common.h"

struct VerboseLine {
	const char* S_func; // the routine the line speaks for
	std::string S_text;
};
typedef std::vector<VerboseLine> VerboseTrace;

// Appends the formatted line when Xp_trace is not null.
void traceLine(VerboseTrace* Xp_trace, const char* S_func, const char* S_fmt, ...) TS_PRINTF(3, 4);
// Writes every line with logVerbose, in order.
void logTrace(const VerboseTrace& X_trace);
