// What the steps that read the relatedness's eigen cache tell the user: one
// set of messages, whichever step found the cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyses/relatedness/relatedness_source.h"
#include "frame/option.h"
#include "test_console.h"
#include "test_pool.h"

namespace TESSIR_TEST_FILE {

// The text without its colour sequences.
std::string plain(const std::string& S_text) {
	std::string S_out;
	for (size_t i = 0; i < S_text.size(); i++) {
		if (S_text[i] != '\x1b') {
			S_out += S_text[i];
			continue;
		}
		while (i < S_text.size() && S_text[i] != 'm') i++;
	}
	return S_out;
}

// A cache that --ev names and that is not used is a WARNING; a file at the
// output prefix's cache name under --makeev, which the run replaces, a NOTE.
TEST(EigenCacheReport, OneMessageForEachFinding) {
	struct Case {
		EigenCacheUse::eState    N_state;
		uint32_t                 N_rows, N_cols;
		bool                     B_named, B_reused;
		std::vector<std::string> Sa_line; // the lines written, in order; none for no cache
		std::string              S_missing = "", S_why = "";
	};
	const std::string S_files = "Cached eigendecomposition [run/c.eigen.vect] and [run/c.eigen.val] ";
	const std::string S_then  = "; --makeev writes the cache of this run in its place\n";
	const std::string S_noRecord =
	    "holds no record of the relatedness it decomposes (a cache of an earlier version, or files that --makeev "
	    "did not write): it cannot be matched to this run's relatedness and is not used";
	const std::string S_why = "line 1 of [run/c.eigen.val] holds [my] at column 1, which is not a number";
	const Case        Xa_case[] = {
        {EigenCacheUse::NO_CACHE, 0, 0, true, false, {}},
        {EigenCacheUse::LOADED, 0, 0, true, false, {"[step] " + S_files + "loaded\n"}},
        {EigenCacheUse::LOADED,
         0,
         0,
         false,
         true,
         {"[step] " + S_files + "loaded\n",
          "[step] [WARNING] --makeev reuses the existing eigendecomposition [run/c.eigen.vect] and "
          "[run/c.eigen.val]; they are not recomputed\n"}},
        {EigenCacheUse::OTHER_SIZE,
         3,
         3,
         true,
         false,
         {"[step] [WARNING] " + S_files + "holds [3 x 3] values for [15] samples: it is stale and not used\n"}},
        {EigenCacheUse::OTHER_SIZE,
         3,
         3,
         false,
         false,
         {"[step] [NOTE] " + S_files + "holds [3 x 3] values for [15] samples: it is stale and not used" + S_then}},
        {EigenCacheUse::STALE,
         0,
         0,
         true,
         false,
         {"[step] [WARNING] " + S_files +
          "does not reproduce the relatedness of the [15] samples: it is stale and not used\n"}},
        {EigenCacheUse::STALE,
         0,
         0,
         false,
         false,
         {"[step] [NOTE] " + S_files + "does not reproduce the relatedness of the [15] samples: it is stale and not used" +
          S_then}},
        {EigenCacheUse::UNREADABLE,
         0,
         0,
         true,
         false,
         {"[step] [WARNING] " + S_files + "cannot be read: " + S_why + ".  It is not used\n"},
         "",
         S_why},
        {EigenCacheUse::UNREADABLE,
         0,
         0,
         false,
         false,
         {"[step] [NOTE] " + S_files + "cannot be read: " + S_why + ".  It is not used" + S_then},
         "",
         S_why},
        {EigenCacheUse::NO_RECORD, 0, 0, true, false, {"[step] [WARNING] " + S_files + S_noRecord + "\n"}},
        {EigenCacheUse::NO_RECORD, 0, 0, false, false, {"[step] [NOTE] " + S_files + S_noRecord + S_then}},
        {EigenCacheUse::MISSING,
         0,
         0,
         true,
         false,
         {"[step] [WARNING] " + S_files +
          "cannot be used: [run/c.eigen.val] is not there (a misspelt --ev prefix, or a run stopped while it wrote "
          "the pair); the relatedness is decomposed anew\n"},
         "[run/c.eigen.val]"},
        {EigenCacheUse::MISSING,
         0,
         0,
         true,
         false,
         {"[step] [WARNING] " + S_files +
          "cannot be used: [run/c.eigen.vect] and [run/c.eigen.val] are not there (a misspelt --ev prefix, or a run "
          "stopped while it wrote the pair); the relatedness is decomposed anew\n"},
         "[run/c.eigen.vect] and [run/c.eigen.val]"},
        {EigenCacheUse::MISSING,
         0,
         0,
         false,
         false,
         {"[step] [NOTE] " + S_files +
          "cannot be used: [run/c.eigen.vect] is not there (a misspelt --ev prefix, or a run stopped while it wrote "
          "the pair); the relatedness is decomposed anew" +
          S_then},
         "[run/c.eigen.vect]"},
    };
	for (const Case& X : Xa_case) {
		EigenCacheUse X_use;
		X_use.N_state   = X.N_state;
		X_use.S_prefix  = "run/c";
		X_use.N_rows    = X.N_rows;
		X_use.N_cols    = X.N_cols;
		X_use.N_order   = 15;
		X_use.B_named   = X.B_named;
		X_use.B_reused  = X.B_reused;
		X_use.S_missing = X.S_missing;
		X_use.S_why     = X.S_why;
		// A loaded cache stands for a relatedness of mean diagonal 1.
		X_use.R_meanValue = X.N_state == EigenCacheUse::LOADED ? 1.0 : 0.0;
		std::string S_text = plain(consoleText(false, [&] { reportEigenCache("step", X_use); }));
		std::string S_expect;
		for (const std::string& S : X.Sa_line) S_expect += S;
		EXPECT_EQ(S_text, S_expect) << (int)X.N_state << (X.B_named ? " named" : "");
	}
}

// The scale of every relatedness: twice the kinship coefficient, a mean
// diagonal in [0.75, 2.3] (2 for inbred lines, with room for sampling noise
// and rounding); outside, a halt that says what the matrix likely is, and
// only that.
TEST(RelatednessScale, AMeanDiagonalFarFromOneHaltsNamingTheLikelyScale) {
	chooseDeathTestStyle();
	for (double R_mean : {0.75, 1.0, 1.3, 2.0, 2.0000001, 2.04, 2.3}) checkRelatednessScale("Matrix [m]", R_mean);
	const struct {
		double      R_mean;
		const char* S_expect;
	} Xa_case[] = {
	    {0.7499, "Matrix \\[m\\] has a mean diagonal of \\[0.7499\\], far from 1.*kinship coefficients has 0.5 on its "
	             "diagonal: give twice it"},
	    {0.5, "mean diagonal of \\[0.5\\].*give twice it"},
	    {0.01, "mean diagonal of \\[0.01\\].*give it multiplied so that its diagonal is 1 \\+ F"},
	    {2.3001, "mean diagonal of \\[2.3001\\].*refused below 0.75 or above 2.3 \\(2 with room for sampling noise "
	             "and rounding\\); the matrix is on a larger scale: give it divided so that its diagonal is 1 \\+ F"},
	    {9.9, "mean diagonal of \\[9.9\\].*on a larger scale"},
	    {10.0, "mean diagonal of \\[10\\].*not divided by their number"},
	    {230.0, "mean diagonal of \\[230\\].*not divided by their number"},
	};
	for (const auto& X : Xa_case)
		EXPECT_EXIT(checkRelatednessScale("Matrix [m]", X.R_mean), ::testing::ExitedWithCode(1), X.S_expect)
		    << X.R_mean;
}

// A cache that is loaded stands for the relatedness: its eigenvalues' mean is
// the mean diagonal, checked as a file's is, but for the X-chromosome form
// of --x, which doubles the diagonals of one sex.
TEST(RelatednessScale, ALoadedCacheOnAnotherScaleHalts) {
	chooseDeathTestStyle();
	EigenCacheUse X_use;
	X_use.N_state     = EigenCacheUse::LOADED;
	X_use.S_prefix    = "run/c";
	X_use.N_order     = 15;
	X_use.R_meanValue = 0.5;
	EXPECT_EXIT(reportEigenCache("step", X_use), ::testing::ExitedWithCode(1),
	            "Cached eigendecomposition \\[run/c.eigen.vect\\] and \\[run/c.eigen.val\\] has a mean diagonal of "
	            "\\[0.5\\].*give twice it");
	// The X-chromosome form of --x doubles diagonals of one sex: not checked.
	OPT.B_x = 1;
	X_use.R_meanValue = 2.4;
	std::string S_text = plain(consoleText(false, [&] { reportEigenCache("step", X_use); }));
	OPT.B_x = 0;
	EXPECT_NE(S_text.find("loaded"), std::string::npos) << S_text;
	// Under --x2 the run's relatedness, and so its cache, is the autosomes'.
	OPT.B_x2 = 1;
	X_use.R_meanValue = 2.4;
	EXPECT_EXIT(reportEigenCache("step", X_use), ::testing::ExitedWithCode(1), "has a mean diagonal of \\[2.4\\]");
	OPT.B_x2 = 0;
}

}  // namespace TESSIR_TEST_FILE
