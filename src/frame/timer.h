// Stopwatch of every analysis and the process-wide program timer.
#pragma once
#include <sys/time.h>
#include <cstddef>
#include "frame/log.h"

class cTimer {
public:
	cTimer() { start(); }
	void        start();
	double      get();          // elapsed milliseconds
	const char* getReadable();  // valid until the next call on this timer
	// Formats a millisecond count as getReadable does.
	static void formatReadable(double R_msec, char* S_buf, size_t N_size);
	// The same with a blank before each unit: "%g msec.", "%g sec.",
	// "%d min. %g sec.".
	static void formatReadableSpaced(double R_msec, char* S_buf, size_t N_size);

private:
	char    S_readable[256];
	timeval X_start;
	timeval X_current;
	double  R_elapsedMsec = 0.0;
};

// Started first thing in main; read by every halt and the completion message.
cTimer& programTimer();
