// What the steps that read the relatedness's eigen cache tell the user: one
// set of messages, whichever step found the cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyses/relatedness/relatedness_source.h"
#include "test_console.h"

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

TEST(EigenCacheReport, OneMessageForEachFinding) {
	struct Case {
		EigenCacheUse::eState N_state;
		uint32_t              N_rows, N_cols;
		bool                  B_reused;
		std::vector<std::string> Sa_line; // the lines written, in order; none for no cache
	};
	const std::string S_files = "Cached eigendecomposition [run/c.eigen.vect] and [run/c.eigen.val] ";
	const Case        Xa_case[] = {
        {EigenCacheUse::NO_CACHE, 0, 0, false, {}},
        {EigenCacheUse::LOADED, 0, 0, false, {"[step] " + S_files + "loaded\n"}},
        {EigenCacheUse::LOADED,
         0,
         0,
         true,
         {"[step] " + S_files + "loaded\n",
          "[step] [WARNING] --makeev reuses the existing eigendecomposition [run/c.eigen.vect] and "
          "[run/c.eigen.val]; they are not recomputed\n"}},
        {EigenCacheUse::OTHER_SIZE,
         3,
         3,
         false,
         {"[step] [WARNING] " + S_files + "holds [3 x 3] values for [15] samples: it is stale and not used\n"}},
        {EigenCacheUse::STALE,
         0,
         0,
         false,
         {"[step] [WARNING] " + S_files +
          "does not reproduce the relatedness of the [15] samples: it is stale and not used\n"}},
    };
	for (const Case& X : Xa_case) {
		EigenCacheUse X_use;
		X_use.N_state  = X.N_state;
		X_use.S_prefix = "run/c";
		X_use.N_rows   = X.N_rows;
		X_use.N_cols   = X.N_cols;
		X_use.N_order  = 15;
		X_use.B_reused = X.B_reused;
		std::string S_text = plain(consoleText(false, [&] { reportEigenCache("step", X_use); }));
		std::string S_expect;
		for (const std::string& S : X.Sa_line) S_expect += S;
		EXPECT_EQ(S_text, S_expect) << (int)X.N_state;
	}
}

}  // namespace TESSIR_TEST_FILE
