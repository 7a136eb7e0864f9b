// Variant weights of the gene-level tests: Beta densities of the founder MAF,
// the weight file, the choice among the weighting options, and the numeric
// checks of the auxiliary files.
#include <cmath>

#include "torvel.h"
#include "analyses/family/famstr.h"
#include "analyses/relatedness/ppp.h"
#include "test_geno_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

// Four founders (rows 0, 1, 4, 5) and two children.  Founder frequencies of
// allele 2: v0 1/2, v1 1/4, v2 0, v3 5/8 (flipped to 3/8).
const std::vector<std::string> FAMILY = {"F1 F1_P 0 0 1", "F1 F1_M 0 0 2", "F1 C1 F1_P F1_M 1", "F1 C2 F1_P F1_M 2",
                                         "U1 U1 0 0 1",   "U2 U2 0 0 2"};
// Each string is one sample and each character one variant, counting copies of allele 2. The
// children's rows would shift the frequencies if they were counted: v0 has 4 copies in the 8
// founder alleles, but 8 in the 12 alleles of the whole family.
const std::vector<std::string> GENO   = {"1002", "1101", "2202", "2202", "1101", "1001"};
const double                   MAF[]  = {0.5, 0.25, 0.0, 0.375};

class DatasetWeight : public DatasetFreq {
protected:
	// The stream is a temporary that is destroyed at the end of its statement, so the text is
	// flushed and the file closed before the path is returned.
	std::string write(const char* S_name, const std::string& S_text) {
		std::string S_path = S_dir + "/" + S_name;
		std::ofstream(S_path) << S_text;
		return S_path;
	}
	// The weights of the family dataset, the log kept off the console.
	double* weights(cTestIO& X_io, const double* Ra_genoSd = nullptr) {
		testing::internal::CaptureStderr();
		double* Ra_w = X_io.getWeight(Ra_genoSd);
		testing::internal::GetCapturedStderr();
		return Ra_w;
	}
};

// Beta(a, b) densities in closed form.
double beta1b(double x, double b) { return b * std::pow(1.0 - x, b - 1.0); }
// The constant is 1/B(2,3) = 4!/(1! 2!) = 12, so the density at x = 0.5 is 12 * 0.5 * 0.25 = 1.5.
double beta23(double x) { return 12.0 * x * (1.0 - x) * (1.0 - x); }

} // namespace

TEST_F(DatasetWeight, DefaultIsTheBeta1_25DensityOfTheFounderMaf) {
	cTestIO X_io;
	buildPedigree(X_io, FAMILY, GENO);
	double* Ra_w = weights(X_io);
	ASSERT_NE(Ra_w, nullptr);
	// The tolerance is relative because the densities differ by orders of magnitude: 25 at
	// frequency 0, but 25 * 0.5^24, about 1.5e-6, at 0.5.
	for (int v = 0; v < 4; v++) EXPECT_NEAR(Ra_w[v], beta1b(MAF[v], 25.0), 1e-12 * beta1b(MAF[v], 25.0)) << v;
	EXPECT_DOUBLE_EQ(Ra_w[2], 25.0); // a monomorphic variant weighs the density at 0
	// The options stay as given, and the vector is built once.
	EXPECT_FALSE(OPT.isAssigned("betaweight"));
	// The same pointer must come back, so callers share one vector per dataset.
	EXPECT_EQ(X_io.getWeight(nullptr), Ra_w);
}

TEST_F(DatasetWeight, GivenBetaShapes) {
	const struct {
		const char* S_value;
		double (*F_expect)(double);
	} Xa_case[] = {
		{"1,1", [](double) { return 1.0; }},
		{"2,3", beta23},
		{"1,5", [](double x) { return beta1b(x, 5.0); }},
	};
	for (const auto& X_case : Xa_case) {
		SCOPED_TRACE(X_case.S_value);
		// Every case starts from fresh options, so the species and the output prefix have to be
		// set again after the reset.
		OPT.resetForTesting();
		applySpecies(nullptr);
		OPT.S_out = (char*)S_prefix.c_str();
		setStrOption("betaweight", X_case.S_value, OPT.S_betaweight);
		// The dataset is new for each case as well, since a dataset keeps the first weight vector
		// it builds.
		cTestIO X_io;
		buildPedigree(X_io, FAMILY, GENO);
		double* Ra_w = weights(X_io);
		for (int v = 0; v < 4; v++) EXPECT_NEAR(Ra_w[v], X_case.F_expect(MAF[v]), 1e-12) << v;
	}
}

TEST_F(DatasetWeight, BetaShapesMustBeTwoNumbers) {
	for (const char* S_value : {"1", "1,2,3", "1,x"}) {
		SCOPED_TRACE(S_value);
		setStrOption("betaweight", S_value, OPT.S_betaweight);
		cTestIO X_io;
		buildPedigree(X_io, FAMILY, GENO);
		// The call bypasses weights(), whose stderr capture would hide the halt message from the
		// matcher. The exit happens in a child process, so the loop goes on with the next value.
		EXPECT_EXIT(X_io.getWeight(nullptr), ::testing::ExitedWithCode(1), "--betaweight should take 2 real values!");
	}
}

// The weight file is valid and names all four variants, so the halt can come only from the
// combination of options. The message lists just the options given, in the order noweight,
// mafweight, betaweight, weight.
TEST_F(DatasetWeight, OnlyOneWeightingOption) {
	std::string S_file = write("w.txt", "v0 1\nv1 1\nv2 1\nv3 1\n");
	const struct {
		bool        B_no, B_maf, B_beta, B_file;
		const char* S_message;
	} Xa_case[] = {
		{true, false, true, false, "\\[--noweight --betaweight assigned\\]"},
		{false, true, false, true, "\\[--mafweight --weight assigned\\]"},
		{true, true, true, true, "\\[--noweight --mafweight --betaweight --weight assigned\\]"},
	};
	for (const auto& X : Xa_case) {
		SCOPED_TRACE(X.S_message);
		OPT.resetForTesting();
		applySpecies(nullptr);
		OPT.B_noweight  = X.B_no;
		OPT.B_mafweight = X.B_maf;
		if (X.B_beta) setStrOption("betaweight", "1,1", OPT.S_betaweight);
		if (X.B_file) setStrOption("weight", S_file.c_str(), OPT.S_weight);
		cTestIO X_io;
		buildPedigree(X_io, FAMILY, GENO);
		EXPECT_EXIT(X_io.getWeight(nullptr), ::testing::ExitedWithCode(1),
		            "Only one weight-related option can be applied! " + std::string(X.S_message));
	}
}

TEST_F(DatasetWeight, NoWeightGivesNothingAndFileWeightsAreReturned) {
	{
		OPT.B_noweight = 1;
		cTestIO X_io;
		buildPedigree(X_io, FAMILY, GENO);
		EXPECT_EQ(X_io.getWeight(nullptr), nullptr);
		EXPECT_EQ(X_io.Ra_weight, nullptr);
	}
	OPT.B_noweight = 0;
	// The file lists the variants in reverse, so the result v + 1 shows that lines are matched by
	// variant name and not by position.
	setStrOption("weight", write("w.txt", "v3 4\nv2 3\nv1 2\nv0 1\n").c_str(), OPT.S_weight);
	cTestIO X_io;
	buildPedigree(X_io, FAMILY, GENO);
	double* Ra_w = weights(X_io);
	ASSERT_NE(Ra_w, nullptr);
	for (int v = 0; v < 4; v++) EXPECT_DOUBLE_EQ(Ra_w[v], v + 1.0);
}

TEST_F(DatasetWeight, MafWeightsNeedTheGenotypeDeviations) {
	OPT.B_mafweight = 1;
	cTestIO X_io;
	buildPedigree(X_io, FAMILY, GENO);
	// Without deviations there is nothing to invert, so a null argument halts under this option.
	EXPECT_EXIT(X_io.getWeight(nullptr), ::testing::ExitedWithCode(1), "PPP analysis required");
}

TEST_F(DatasetWeight, MafWeightsAreTheInverseOfTheGivenDeviations) {
	OPT.B_mafweight = 1;
	cTestIO X_io;
	buildPedigree(X_io, FAMILY, GENO);
	const double Ra_sd[] = {0.5, 0.25, 1.0, 0.8};
	double*      Ra_w    = weights(X_io, Ra_sd);
	ASSERT_NE(Ra_w, nullptr);
	EXPECT_EQ(Ra_w[0], 2.0);
	EXPECT_EQ(Ra_w[1], 4.0);
	EXPECT_EQ(Ra_w[2], 1.0);
	EXPECT_EQ(Ra_w[3], 1.25);
	// Built once: later deviations change nothing.
	const double Ra_other[] = {1.0, 1.0, 1.0, 1.0};
	EXPECT_EQ(weights(X_io, Ra_other), Ra_w);
	EXPECT_EQ(Ra_w[0], 2.0);
}

TEST_F(DatasetWeight, MafWeightsAreInverseGenotypeDeviations) {
	OPT.B_mafweight = 1;
	cTestIO X_io;
	buildPedigree(X_io, FAMILY, GENO);
	cFamStrAnalysis X_fam(&X_io);
	testing::internal::CaptureStderr();
	X_fam.run();
	// The family structure has to be run before it is handed over, and the deviations are read
	// only after the PPP run.
	cPPPAnalysisV2 X_ppp(&X_io, &X_fam, 1);
	X_ppp.run();
	double* Ra_w = X_io.getWeight(X_ppp.getSD());
	testing::internal::GetCapturedStderr();
	// Founder allele counts of the minor allele 4, 2, 0, 3 of 8:
	// p = (count + 0.5) / 9, sd = sqrt(2 p (1 - p)).
	const double Ra_count[] = {4, 2, 0, 3};
	for (int v = 0; v < 4; v++) {
		// The added half keeps the deviation of a variant without minor alleles above zero: v2
		// gives p = 0.5 / 9, about 0.056, and a finite weight of about 3.09. For v0, p = 4.5 / 9 =
		// 0.5 and the weight is the square root of 2.
		double p = (Ra_count[v] + 0.5) / 9.0;
		EXPECT_NEAR(Ra_w[v], 1.0 / std::sqrt(2.0 * p * (1.0 - p)), 1e-12) << v;
	}
}

}  // namespace TESSIR_TEST_FILE
