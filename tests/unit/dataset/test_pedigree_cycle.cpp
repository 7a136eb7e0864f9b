// A pedigree in which a sample is its own ancestor halts when the sample
// lines are complete, naming the samples of the cycle; pedigrees without one,
// however deep, load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_dataset_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

class PedigreeCycle : public DatasetTest {
protected:
	// Sample lines (FID IID father mother sex) through registration, then the completion.
	static void load(cTestIO& X_io, const std::vector<std::string>& Sa_line) {
		X_io.N_sampleLine = X_io.N_sample = 0;
		X_io.lines(Sa_line);
		X_io._registMissingFounder();
	}
};

} // namespace

TEST_F(PedigreeCycle, CyclesHaltNamingTheirSamples) {
	const struct {
		const char*              S_label;
		std::vector<std::string> Sa_line;
		const char*              S_cycle;
	} Xa_case[] = {
		{"two fathers of each other",
		 {"F A C M 1", "F C A M 1", "F M 0 0 2"},
		 "F:A has parent F:C, F:C has parent F:A"},
		{"through a mother",
		 {"F A P B 2", "F B P A 2", "F P 0 0 1"},
		 "F:A has parent F:B, F:B has parent F:A"},
		{"three generations",
		 {"F Z 0 0 2", "F A C Z 1", "F B A Z 1", "F C B Z 1"},
		 "F:A has parent F:C, F:C has parent F:B, F:B has parent F:A"},
		{"below a founder line",
		 {"F G 0 0 1", "F H 0 0 2", "F K G H 1", "F X K Y 1", "F Y X H 2"},
		 "F:X has parent F:Y, F:Y has parent F:X"},
	};
	for (const auto& X : Xa_case) {
		SCOPED_TRACE(X.S_label);
		cTestIO X_io;
		EXPECT_EXIT(load(X_io, X.Sa_line), ::testing::ExitedWithCode(1),
		            std::string("Pedigree has a cycle, a sample cannot be its own ancestor: ") + X.S_cycle);
	}
}

TEST_F(PedigreeCycle, PedigreesWithoutACycleLoad) {
	// Half-siblings, a founder who is a parent twice over, and parents listed after their children.
	cTestIO X_io;
	load(X_io, {"F C A B 1", "F A 0 0 1", "F B 0 0 2", "F D A E 2", "F E 0 0 2", "F G C D 1", "G X 0 0 1"});
	EXPECT_EQ(X_io.rec("G").Xp_father, &X_io.rec("C"));
	EXPECT_EQ(X_io.Xm_family.size(), 2u);
}

TEST_F(PedigreeCycle, DeepPedigreesAreWalkedWithoutRecursion) {
	// Full siblings A<g>, B<g> of 100000 generations, each pair the children of
	// the pair before: the walk must not take the call stack per generation.
	const int                N_gen   = 100000;
	std::vector<std::string> Sa_line = {"F A0 0 0 1", "F B0 0 0 2"};
	for (int g = 1; g < N_gen; g++) {
		std::string S_parents = " A" + std::to_string(g - 1) + " B" + std::to_string(g - 1);
		Sa_line.push_back("F A" + std::to_string(g) + S_parents + " 1");
		Sa_line.push_back("F B" + std::to_string(g) + S_parents + " 2");
	}
	cTestIO X_io;
	load(X_io, Sa_line);
	EXPECT_EQ(X_io.rec("B99999").Xp_mother, &X_io.rec("B99998"));
	// The same line of generations closed into a cycle at its far end.
	Sa_line[0] = "F A0 A99999 B99999 1";
	cTestIO X_cycle;
	EXPECT_EXIT(load(X_cycle, Sa_line), ::testing::ExitedWithCode(1), "Pedigree has a cycle.*: F:A0 has parent F:A99999, ");
}

}  // namespace TESSIR_TEST_FILE
