// Start-up pieces that the command-line cases cannot reach.
#include <gtest/gtest.h>
#include "torvel.h"

TEST(Driver, SegvHandlerPrintsFatalBannerAndExitsOne) {
	EXPECT_EXIT(handler(SIGSEGV, nullptr, nullptr), ::testing::ExitedWithCode(1),
	            "\\[handler\\].* Fatal ###ERROR### occured!!!!\n\n### FATAL ERROR \n TORVEL encountered error, please "
	            "report this to [^\n]+\n ### FATAL ERROR\n");
	// The pattern "^$" demands that this handler exits without writing anything to standard error.
	EXPECT_EXIT(exitHandler(SIGSEGV, nullptr, nullptr), ::testing::ExitedWithCode(1), "^$");
}

// The handler is installed inside the death test's child, so the test process keeps its own signal
// handling.
TEST(Driver, InstalledHandlerCatchesARealFault) {
	EXPECT_EXIT(
		{
			installSegvHandler(handler);
			raise(SIGSEGV);
		},
		::testing::ExitedWithCode(1), "FATAL ERROR");
}

TEST(Driver, SSSE3ProbeAgreesWithTheCompilerBuiltin) {
	__builtin_cpu_init();
	EXPECT_EQ(probeSSSE3(), __builtin_cpu_supports("ssse3") != 0);
	// The stored flag must agree with a fresh probe.
	EXPECT_EQ(B_ssse3, probeSSSE3());
}

TEST(Driver, NoInputMeansNoDataset) { EXPECT_EQ(tsInitData(), nullptr); }
