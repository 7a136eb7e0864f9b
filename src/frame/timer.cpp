/*
 * Measures wall-clock time from the last start() to each get() and words it in milliseconds,
 * seconds or minutes, so a change of the system clock in between shifts the result.
 */
#include "frame/timer.h"
#include <cmath>
#include <cstdio>

void cTimer::start() {
	gettimeofday(&X_start, nullptr);
	X_current = X_start;
	S_readable[0] = '\0';
}

double cTimer::get() {
	gettimeofday(&X_current, nullptr);
	double R_sec  = (double)(X_current.tv_sec - X_start.tv_sec);
	// This part may be negative: from 1.9 s to 3.1 s gives 2000 - 800 = 1200 ms.
	double R_usec = (double)(X_current.tv_usec - X_start.tv_usec);
	R_elapsedMsec = R_sec * 1000.0 + R_usec / 1000.0;
	return R_elapsedMsec;
}

void cTimer::formatReadable(double R_msec, char* S_buf, size_t N_size) {
	if (R_msec < 1000.0)
		snprintf(S_buf, N_size, "%gmsec.", R_msec);
	else if (R_msec < 60000.0)
		snprintf(S_buf, N_size, "%gsec.", R_msec / 1000.0);
	else {
		// 125000 ms gives 2 whole minutes and leaves 5 seconds: "2min.5sec.".
		int N_min = (int)floor(R_msec / 60000.0);
		snprintf(S_buf, N_size, "%dmin.%gsec.", N_min, (R_msec - 60000.0 * N_min) / 1000.0);
	}
}

void cTimer::formatReadableSpaced(double R_msec, char* S_buf, size_t N_size) {
	if (R_msec < 1000.0)
		snprintf(S_buf, N_size, "%g msec.", R_msec);
	else if (R_msec < 60000.0)
		snprintf(S_buf, N_size, "%g sec.", R_msec / 1000.0);
	else {
		int N_min = (int)floor(R_msec / 60000.0);
		snprintf(S_buf, N_size, "%d min. %g sec.", N_min, (R_msec - 60000.0 * N_min) / 1000.0);
	}
}

const char* cTimer::getReadable() {
	formatReadable(get(), S_readable, sizeof(S_readable));
	return S_readable;
}

cTimer& programTimer() {
	// Built, and so started, at the first call.
	static cTimer X_timer;
	return X_timer;
}
