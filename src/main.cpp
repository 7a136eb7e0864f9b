// TORVEL: one job from the command line.
#include <ctime>
#include "frame/common.h"
#include "frame/option.h"
#include "torvel.h"
#include "frame/worker.h"
#include "analyses/annot.h"
#include "frame/log.h"
#include "utils/random.h"
#include "frame/timer.h"

int main(int N_argc, char* Sa_argv[]) {
	cTimer& X_timer = programTimer();
	X_timer.start();
	installSegvHandler(handler);
	tsInit(N_argc, Sa_argv);
	if (OPT.B_chrwise && OPT.isAssigned("chr")) halt("main", CANT_OPT_W_OTHEROPT, "--chrwise", "--chr");
	cIO* X_io = tsInitData();
	analysis(X_io);
	releaseCache(X_io);

	const char* S_elapsed = X_timer.getReadable();
	report(REP_TOTEXECTIME, S_elapsed);
	report(REP_DATEEND);
	time_t N_now = time(nullptr);
	tm     X_tm;
	localtime_r(&N_now, &X_tm);
	logPrint(1, nullptr, "\n[%s] TORVEL successfully complete at [%d-%02d-%02d %02d:%02d:%02d]\n", S_elapsed,
	         X_tm.tm_year + 1900, X_tm.tm_mon + 1, X_tm.tm_mday, X_tm.tm_hour, X_tm.tm_min, X_tm.tm_sec);
	cWorker::terminate();
	report(REP_EXECRES, "Success");
	logClose();
	OPT.clearValues();
	releaseAnnot();
	cTessirRandom::destroyInstance();
	installSegvHandler(exitHandler);
	return 0;
}
