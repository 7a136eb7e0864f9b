// Whether a pair's calls agree as MZ twins' do, on genotypes simulated
// here: an MZ pair with genotyping errors, a parent and child, full
// siblings and unrelated samples at rare and common variants, and pairs
// with too few heterozygous calls to tell.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "analyses/relatedness/twin_calls.h"

namespace TESSIR_TEST_FILE {

namespace {

struct Family {
	std::vector<int8_t> father, mother, child1, child2, twin, stranger;
};

// M variants of allele frequencies in [R_low, R_high]; the twin is child1
// with each call changed at rate R_error (and missing at rate R_missing).
Family family(uint32_t M, double R_low, double R_high, double R_error, double R_missing, uint32_t N_seed) {
	std::mt19937                     X_rng(N_seed);
	std::uniform_real_distribution<> X_u(0.0, 1.0);
	Family                           X;
	auto F_allele = [&](double p) { return (int8_t)(X_u(X_rng) < p); };
	for (uint32_t v = 0; v < M; v++) {
		const double p  = R_low + (R_high - R_low) * X_u(X_rng);
		int8_t       f1 = F_allele(p), f2 = F_allele(p), m1 = F_allele(p), m2 = F_allele(p);
		auto F_child = [&]() { return (int8_t)((X_u(X_rng) < 0.5 ? f1 : f2) + (X_u(X_rng) < 0.5 ? m1 : m2)); };
		X.father.push_back(f1 + f2);
		X.mother.push_back(m1 + m2);
		X.child1.push_back(F_child());
		X.child2.push_back(F_child());
		X.stranger.push_back(F_allele(p) + F_allele(p));
		int8_t t = X.child1.back();
		if (X_u(X_rng) < R_error) t = (int8_t)((t + 1 + (X_u(X_rng) < 0.5)) % 3);
		if (X_u(X_rng) < R_missing) t = -9;
		X.twin.push_back(t);
	}
	return X;
}

bool agree(const std::vector<int8_t>& a, const std::vector<int8_t>& b) {
	return callsAgreeAsMz(pairCalls(a.data(), b.data(), nullptr, (uint32_t)a.size()));
}

} // namespace

// MZ twins agree with errors of 1% and 2% of their calls and missing calls,
// at common and at rare variants; relatives and strangers do not, however
// many variants.
TEST(TwinCalls, OneGenomeToldFromRelatives) {
	struct Case {
		uint32_t M;
		double   R_low, R_high, R_error;
	} Xa_cases[] = {{500, 0.1, 0.5, 0.01}, {2000, 0.1, 0.5, 0.02}, {3000, 0.005, 0.05, 0.01}, {3000, 0.005, 0.05, 0.02}, {40000, 0.001, 0.01, 0.0}};
	uint32_t N_seed = 1;
	for (const Case& X_c : Xa_cases)
		for (uint32_t r = 0; r < 20; r++) {
			const Family X = family(X_c.M, X_c.R_low, X_c.R_high, X_c.R_error, 0.02, N_seed++);
			SCOPED_TRACE(testing::Message() << X_c.M << " variants, replicate " << r);
			EXPECT_TRUE(agree(X.child1, X.twin));
			EXPECT_FALSE(agree(X.father, X.child1));
			EXPECT_FALSE(agree(X.mother, X.child2));
			EXPECT_FALSE(agree(X.child1, X.child2));
			EXPECT_FALSE(agree(X.father, X.stranger));
		}
}

// The counts: missing calls, codes out of range and unmarked variants are
// left out; fewer than N_MZ_MIN_HET heterozygous variants cannot tell, even
// when all agree.
TEST(TwinCalls, CountsAndTooFewToTell) {
	const std::vector<int8_t>  a    = {1, 1, 0, 2, -9, 1, 1, 3};
	const std::vector<int8_t>  b    = {1, 0, 1, 2, 1, 1, -9, 1};
	const std::vector<uint8_t> used = {1, 1, 1, 1, 1, 0, 1, 1};
	PairCalls                  X    = pairCalls(a.data(), b.data(), nullptr, 8);
	EXPECT_EQ(X.N_eitherHet, 4u); // variants 0, 1, 2, 5
	EXPECT_EQ(X.N_bothHet, 2u);
	X = pairCalls(a.data(), b.data(), used.data(), 8);
	EXPECT_EQ(X.N_eitherHet, 3u);
	EXPECT_EQ(X.N_bothHet, 1u);

	std::vector<int8_t> c(N_MZ_MIN_HET - 1, 1);
	EXPECT_FALSE(agree(c, c));
	c.push_back(1);
	EXPECT_TRUE(agree(c, c));
	X.N_eitherHet = 100, X.N_bothHet = 75;
	EXPECT_TRUE(callsAgreeAsMz(X));
	X.N_bothHet = 74;
	EXPECT_FALSE(callsAgreeAsMz(X));
}

} // namespace TESSIR_TEST_FILE
