// TORVEL: one job from the command line.
#include "frame/common.h"
#include "frame/option.h"
#include "torvel.h"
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

	tsClose(X_timer);
	installSegvHandler(exitHandler);
	return 0;
}
