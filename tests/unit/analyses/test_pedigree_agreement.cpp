// A relatedness against the pedigree: the verdict on the ratios of its
// parent-offspring cells (agrees, far off or a few per cent off with the
// cause that fits, noisy),
// and the pedigree's own values of those pairs in an inbred family.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analyses/relatedness/pedigree_agreement.h"
#include "linalg/cell_rounding.h"
#include "linalg/kernel_algebra.h"
#include "test_famstr_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

using A = PedigreeAgreement;

// k ratios spread evenly (a fixed pattern, not random) around m by about s.
std::vector<double> ratiosAround(double m, double s, uint32_t k) {
	std::vector<double> Ra(k);
	for (uint32_t i = 0; i < k; i++) Ra[i] = m + s * std::sqrt(3.0) * (2.0 * (i + 0.5) / k - 1.0);
	return Ra;
}

// The inbred child E of the siblings C and D, children of A and B, beside the
// unrelated U; Na_rows, every sample's row.
struct InbredFamily {
	cTestIO               X_io;
	std::vector<uint32_t> Na_rows;
	InbredFamily() {
		buildPedigree(X_io, {"F A 0 0 1", "F B 0 0 2", "F C A B 1", "F D A B 2", "F E C D 1", "U U 0 0 2"},
		              {"0", "1", "2", "1", "0", "1"});
		for (uint32_t i = 0; i < X_io.N_sample; i++) Na_rows.push_back(i);
	}
};

} // namespace

TEST(PedigreeAgreement, TheVerdictAndTheCauseThatFits) {
	std::vector<double> Ra_half(100, 1.0);
	std::fill(Ra_half.begin(), Ra_half.begin() + 50, 0.0);
	const struct {
		const char*         S_name;
		std::vector<double> Ra_ratio;
		double              R_centred, R_diagonal;
		uint32_t            n;
		A::eVerdict         N_verdict;
		A::eCause           N_cause;
	} Xa_case[] = {
	    {"the pedigree's own", std::vector<double>(100, 1.0), 0.98, 1.0, 230, A::AGREES, A::NO_CAUSE},
	    {"no pair", {}, 1.0, 1.0, 230, A::NO_PAIRS, A::NO_CAUSE},
	    {"kinship coefficients beside 1 + F", std::vector<double>(100, 0.5), 0.98, 1.0, 230, A::FAR_OFF,
	     A::KINSHIP_OFF_DIAGONAL},
	    {"scaled by 0.8", std::vector<double>(100, 0.8), 0.98, 0.8, 230, A::FAR_OFF, A::WHOLE_SHRUNK},
	    {"a subset's GRM", ratiosAround(0.82, 0.05, 300), 0.99, 0.83, 600, A::FAR_OFF, A::WHOLE_SHRUNK},
	    {"scaled by 1.9", std::vector<double>(100, 1.9), 0.98, 1.9, 230, A::FAR_OFF, A::WHOLE_GROWN},
	    {"cells alone doubled", std::vector<double>(100, 2.0), 0.98, 1.0, 230, A::FAR_OFF, A::OFF_DIAGONAL_ONLY},
	    {"the identity", std::vector<double>(100, 0.0), 0.98, 1.0, 230, A::FAR_OFF, A::UNRELATED},
	    {"rows of other samples", ratiosAround(0.4, 0.6, 100), 0.98, 1.0, 230, A::FAR_OFF, A::SCATTERED},
	    {"half the parents wrong", Ra_half, 0.98, 1.0, 230, A::FAR_OFF, A::SCATTERED},
	    // A GRM centred on a small study of families has its pairs below the
	    // pedigree's by its own centring: not far off.
	    {"a small study's own GRM", ratiosAround(0.8, 0.05, 24), 0.81, 0.93, 48, A::AGREES, A::NO_CAUSE},
	    // 3000 common markers: a spread of about 0.04 over 921 samples.
	    // A few per cent off, beyond the noise of the median: a scale of its
	    // own, told with the cause that fits, noisy cells or not.
	    {"scaled by 0.88", std::vector<double>(100, 0.88), 0.98, 0.88, 230, A::OFF_SCALE, A::WHOLE_SHRUNK},
	    {"a subset's GRM at 0.88", ratiosAround(0.88, 0.057, 300), 0.985, 0.89, 300, A::OFF_SCALE, A::WHOLE_SHRUNK},
	    {"scaled by 1.1", std::vector<double>(100, 1.1), 0.98, 1.1, 230, A::OFF_SCALE, A::WHOLE_GROWN},
	    {"cells alone at 0.9", std::vector<double>(100, 0.9), 0.98, 1.0, 230, A::OFF_SCALE, A::OFF_DIAGONAL_ONLY},
	    {"4% off", std::vector<double>(100, 0.96), 0.99, 0.96, 230, A::AGREES, A::NO_CAUSE},
	    {"8% off within the noise of few noisy pairs", ratiosAround(0.92, 0.2, 20), 0.99, 0.92, 230, A::NOISY,
	     A::NO_CAUSE},
	    {"few markers", ratiosAround(1.0, 0.044, 800), 0.99, 1.0, 921, A::NOISY, A::NO_CAUSE},
	    {"many markers", ratiosAround(1.0, 0.01, 800), 0.99, 1.0, 921, A::AGREES, A::NO_CAUSE},
	    {"a spread that few pairs do not tell", ratiosAround(1.0, 0.3, 4), 0.99, 1.0, 921, A::AGREES, A::NO_CAUSE},
	    // Two pairs of a noisy estimate: off by 20%, within the noise of two pairs.
	    {"off within the noise of few pairs", {0.5, 1.1}, 0.99, 1.0, 921, A::AGREES, A::NO_CAUSE},
	};
	for (const auto& X_c : Xa_case) {
		A X = judgePedigreeAgreement(X_c.Ra_ratio, X_c.R_centred, X_c.R_diagonal, X_c.n);
		EXPECT_EQ(X.N_verdict, X_c.N_verdict) << X_c.S_name << " median " << X.R_median << " spread " << X.R_spread;
		EXPECT_EQ(X.N_cause, X_c.N_cause) << X_c.S_name;
		EXPECT_EQ(X.N_pairs, X_c.Ra_ratio.size()) << X_c.S_name;
	}
	A X = judgePedigreeAgreement({0.4, 0.5, 0.6, 0.9}, 1.0, 1.0, 10);
	EXPECT_DOUBLE_EQ(X.R_mean, 0.6);
	EXPECT_DOUBLE_EQ(X.R_median, 0.55);
	EXPECT_NEAR(X.R_spread, 1.4826 * 0.1, 1e-12); // deviations 0.15, 0.05, 0.05, 0.35
}

class PedigreeReferenceTest : public PedigreeTest {};

// A child of two full siblings: his parents' kinship 1/4 makes him inbred
// (1 + F = 1.25) and related to each parent by 0.75, not 0.5.
TEST_F(PedigreeReferenceTest, ThePedigreesValuesOfParentsAndChildren) {
	cTestIO X_io;
	buildPedigree(X_io,
	              {"F A 0 0 1", "F B 0 0 2", "F C A B 1", "F D A B 2", "F E C D 1", "U U 0 0 2"},
	              {"0", "1", "2", "1", "0", "1"});
	std::vector<uint32_t> Na_rows;
	for (uint32_t i = 0; i < X_io.N_sample; i++) Na_rows.push_back(i);
	PedigreeReference X = pedigreeReference(&X_io, Na_rows);
	auto              row = [&](const char* S_iid) { return (uint32_t)X_io.rec(S_iid).N_idx; };
	ASSERT_EQ(X.Xa_pair.size(), 6u);
	for (const ParentOffspringPair& X_p : X.Xa_pair) {
		bool B_inbredChild = X_p.N_child == row("E");
		EXPECT_DOUBLE_EQ(X_p.R_pedigree, B_inbredChild ? 0.75 : 0.5) << X_p.N_child << "," << X_p.N_parent;
	}
	EXPECT_DOUBLE_EQ(X.Ra_diagonal[row("E")], 1.25);
	EXPECT_DOUBLE_EQ(X.Ra_diagonal[row("C")], 1.0);
	EXPECT_DOUBLE_EQ(X.Ra_diagonal[row("U")], 1.0);
	// Centred on the six samples: the pair less the mean relatedness of each
	// of its samples, plus the mean of all.
	const double R_rowC = 0.5 + 0.5 + 1 + 0.5 + 0.75, R_rowA = 1 + 0.5 + 0.5 + 0.5;
	const double R_all  = 2 * R_rowA + 2 * R_rowC + (0.5 + 0.5 + 0.75 + 0.75 + 1.25) + 1;
	bool         B_seen = false;
	for (const ParentOffspringPair& X_p : X.Xa_pair)
		if (X_p.N_child == row("C") && X_p.N_parent == row("A")) {
			EXPECT_NEAR(X_p.R_centred, 0.5 - R_rowC / 6 - R_rowA / 6 + R_all / 36, 1e-12);
			B_seen = true;
		}
	EXPECT_TRUE(B_seen);
}

// The noise of a relatedness against its pedigree, and how far it takes a
// cell: a pedigree's own cells (the inbred child E of the fixture above,
// its relatives and U) show none, so that no cell beyond them is noise; an
// estimate's cells about the pedigree show their standard deviation, the
// larger of that within families and that between them; and the bound is
// 8 s for many variants, 4 n s^2 where one rare variant moves a cell
// further, never beyond 4n.
TEST(PedigreeAgreement, TheNoiseOfARelatednessAndTheCellsItExplains) {
	InbredFamily         X_fam;
	cTestIO&             X_io = X_fam.X_io;
	const cPedigreeCells X_ped(&X_io, X_fam.Na_rows);
	auto                 row = [&](const char* S_iid) { return (uint32_t)X_io.rec(S_iid).N_idx; };
	EXPECT_DOUBLE_EQ(X_ped.value(row("E"), row("C")), 0.75);
	EXPECT_DOUBLE_EQ(X_ped.value(row("E"), row("E")), 1.25);
	EXPECT_DOUBLE_EQ(X_ped.value(row("A"), row("B")), 0.0);
	EXPECT_DOUBLE_EQ(X_ped.value(row("A"), row("U")), 0.0);
	const uint32_t                   n = X_io.N_sample;
	std::vector<std::vector<double>> R(n, std::vector<double>(n));
	std::vector<double*>             Rp(n);
	for (uint32_t i = 0; i < n; i++) {
		Rp[i] = R[i].data();
		for (uint32_t j = 0; j < n; j++) R[i][j] = X_ped.value(i, j);
	}
	R[row("C")][row("A")] = R[row("A")][row("C")] = 5.0; // a typing error: beyond twice its diagonals
	RelatednessNoise X = relatednessNoise(Rp.data(), n, X_ped);
	EXPECT_EQ(X.N_pairs, n * (n - 1) / 2 - 1);
	EXPECT_EQ(X.R_spread, 0.0);
	EXPECT_EQ(X.bound(n), 0.0);
	// An estimate's deviations: their standard deviation, the larger part.
	X = relatednessNoise({0.1, -0.1, 0.1, -0.1}, {0.3, -0.3, 0.0});
	EXPECT_NEAR(X.R_spread, 0.3, 1e-15);
	EXPECT_EQ(X.N_pairs, 7u);
	EXPECT_NEAR(X.bound(5), 8 * 0.3, 1e-15); // 4 n s^2 = 1.8: the larger from n = 7 on
	EXPECT_NEAR(X.bound(260), 4 * 260 * 0.09, 1e-12);
	X.R_spread = 2.0;
	EXPECT_DOUBLE_EQ(X.bound(100), 400.0);
}

// The relatedness of the gene-level tests against the pedigree, as CMC
// judges its carriers by it: a spread of the cells within their rounding
// (the pedigree's values in a file of four digits) is no sampling noise, an
// estimate's is, and it moves most of the cells.
TEST(PedigreeAgreement, TheNoiseOfTheTestsRelatednessBeyondItsRounding) {
	InbredFamily         X_fam;
	cTestIO&             X_io = X_fam.X_io;
	const cPedigreeCells X_ped(&X_io, X_fam.Na_rows);
	const uint32_t       n = X_io.N_sample;
	// A fixed pattern of deviations in (-1, 1) on the cells the pedigree does not make 0.
	auto pattern = [](uint32_t i, uint32_t j) { return std::sin(3.0 * (i + 1) * (j + 1) + i + j); };
	auto matrix  = [&](double R_dev) {
		RealMatrix X(n, n, 0.0);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j <= i; j++) {
				const double R = X_ped.value(i, j);
				X.at(i, j) = X.at(j, i) = R == 0.0 && i != j ? 0.0 : R + R_dev * pattern(i, j);
			}
		return symmetricFromDense(X);
	};
	const cCellRounding X_fourDigits = cCellRounding::decimal(n, std::vector<int8_t>(n * (n + 1) / 2, -4));
	OperatorRounding    X_four;
	X_four.Xp_cells = &X_fourDigits;
	const struct {
		const char*             S_what;
		double                  R_dev;
		const OperatorRounding& X_rounding;
		bool                    B_noise;
	} Xa_case[] = {
	    {"the pedigree's values", 0.0, OperatorRounding(), false},
	    {"the pedigree's values at four digits", 4.9e-5, X_four, false},
	    {"an estimate's cells at four digits", 0.02, X_four, true},
	    {"an estimate's cells as doubles", 1e-6, OperatorRounding(), true},
	};
	for (const auto& X_c : Xa_case) {
		const RelatednessNoise X = relatednessNoise(matrix(X_c.R_dev), X_ped, X_c.X_rounding);
		EXPECT_EQ(X.beyondRounding(), X_c.B_noise) << X_c.S_what << ": spread " << X.R_spread << ", rounding " << X.R_rounding;
		// The deviations lie on the 9 related pairs of the 15: most of them.
		EXPECT_EQ(X.N_beyond, X_c.B_noise ? 9u : 0u) << X_c.S_what;
		EXPECT_EQ(X.widespread(), X_c.B_noise) << X_c.S_what;
	}
	// The pedigree's values but at one pair (C and D made MZ twins, as a file
	// of the twins' relatedness whose FAM file does not declare them): beyond
	// the rounding, but at a few pairs, no noise spread over the cells.
	RealMatrix X_twins(n, n, 0.0);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) X_twins.at(i, j) = X_ped.value(i, j);
	X_twins.at(2, 3) = X_twins.at(3, 2) = X_twins.at(2, 2);
	const RelatednessNoise X = relatednessNoise(symmetricFromDense(X_twins), X_ped, OperatorRounding());
	EXPECT_TRUE(X.beyondRounding());
	EXPECT_EQ(X.N_beyond, 1u);
	EXPECT_FALSE(X.widespread());
}

// An estimate standardised by the frequencies of the founders alone is
// centred on them: a parent and a child of a nuclear family, beside an
// unrelated founder, have (0.5 - k_c - k_p + k) / (1 - k / 2) with k_c =
// k_p = k = 1/3 over the three founders: 0.2, where the centring on all five
// samples gives another value.
TEST_F(PedigreeReferenceTest, CentredOnTheFoundersWhoseFrequenciesStandardise) {
	cTestIO X_io;
	buildPedigree(X_io, {"F A 0 0 1", "F B 0 0 2", "F C A B 1", "F D A B 2", "U U 0 0 2"}, {"0", "1", "2", "1", "0"});
	std::vector<uint32_t> Na_rows;
	std::vector<uint8_t>  Ba_founder;
	for (uint32_t i = 0; i < X_io.N_sample; i++) {
		Na_rows.push_back(i);
		Ba_founder.push_back(X_io.Xa_sample[i]->Xp_father ? 0 : 1);
	}
	const PedigreeReference X_all = pedigreeReference(&X_io, Na_rows);
	const PedigreeReference X_f   = pedigreeReference(&X_io, Na_rows, &Ba_founder);
	ASSERT_EQ(X_f.Xa_pair.size(), 4u);
	for (size_t k = 0; k < X_f.Xa_pair.size(); k++) {
		EXPECT_NEAR(X_f.Xa_pair[k].R_centred, 0.2, 1e-12) << k;
		EXPECT_EQ(X_f.Xa_pair[k].R_pedigree, 0.5);
		// On all five: 0.5 - (0.5 + 0.5 + 1 + 0.5) / 5 - (1 + 0.5 + 0.5) / 5 + 10 / 25.
		EXPECT_NEAR(X_all.Xa_pair[k].R_centred, 0.5 - 2.5 / 5 - 2.0 / 5 + 10.0 / 25, 1e-12) << k;
	}
	// Centred on A, B and C (k = 5/9): C and A get (0.5 - 2/3 - 1/2 + 5/9) /
	// (1 - 5/18) = -2/13, D and A (0.5 - 1/2 - 1/2 + 5/9) / (13/18) = 1/13.
	std::vector<uint8_t> Ba_abc(X_io.N_sample, 0);
	auto                 row = [&](const char* S_iid) { return (uint32_t)X_io.rec(S_iid).N_idx; };
	for (const char* S : {"A", "B", "C"}) Ba_abc[row(S)] = 1;
	const PedigreeReference X_abc = pedigreeReference(&X_io, Na_rows, &Ba_abc);
	for (const ParentOffspringPair& X_p : X_abc.Xa_pair) {
		if (X_p.N_parent != row("A")) continue;
		EXPECT_NEAR(X_p.R_centred, X_p.N_child == row("C") ? -2.0 / 13 : 1.0 / 13, 1e-12) << X_p.N_child;
	}
}

} // namespace TESSIR_TEST_FILE
