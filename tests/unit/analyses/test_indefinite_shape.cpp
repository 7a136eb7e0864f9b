// What the negative part of a relatedness shows of its cause: the
// eigenvector of its smallest eigenvalue along the constant vector (missing
// calls in a GRM centred on its samples), on a few samples (cells that fit no
// covariance), or spread over many, and many negative eigenvalues (sampling
// noise).
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "analyses/relatedness/relatedness_source.h"

namespace TESSIR_TEST_FILE {

namespace {

// Entries c + sin(k) over n samples, the given ones set apart.
std::vector<double> vectorOf(uint32_t n, double R_constant, double R_wave) {
	std::vector<double> Ra(n);
	for (uint32_t k = 0; k < n; k++) Ra[k] = R_constant + R_wave * std::sin(1.0 + 7.0 * k);
	return Ra;
}

} // namespace

TEST(IndefiniteShape, TheCauseThatTheEigenvectorShows) {
	const uint32_t        n = 200;
	std::vector<uint32_t> Na_all(n);
	std::iota(Na_all.begin(), Na_all.end(), 0u);
	std::vector<double> Ra_local(n, 0.01);
	Ra_local[17] = 1.0, Ra_local[18] = -0.8, Ra_local[19] = 0.6;
	const struct {
		const char*             S_what;
		uint32_t                N_negative;
		std::vector<double>     Ra_u;
		IndefiniteShape::eCause N_cause;
	} Xa_case[] = {
	    {"the constant itself", 1, std::vector<double>(n, 0.07), IndefiniteShape::ALONG_CONSTANT},
	    {"half along the constant", 1, vectorOf(n, 1.0, 1.4), IndefiniteShape::ALONG_CONSTANT},
	    {"a fifth along the constant", 1, vectorOf(n, 1.0, 2.8), IndefiniteShape::NOISE},
	    {"three samples", 2, Ra_local, IndefiniteShape::FEW_SAMPLES},
	    {"three samples among many negative values", 40, Ra_local, IndefiniteShape::NOISE},
	    {"the constant among many negative values", 40, std::vector<double>(n, 0.07), IndefiniteShape::NOISE},
	    {"spread, orthogonal to the constant", 1, vectorOf(n, 0.0, 1.0), IndefiniteShape::NOISE},
	    {"no eigenvector", 1, {}, IndefiniteShape::UNKNOWN},
	};
	for (const auto& X_c : Xa_case) {
		IndefiniteShape X = indefiniteShape(X_c.N_negative, n, Na_all, X_c.Ra_u);
		EXPECT_EQ(X.N_cause, X_c.N_cause) << X_c.S_what << ": share " << X.R_constant << ", samples " << X.R_samples;
	}
	// Its three largest entries, whatever their sign, and their share.
	IndefiniteShape X = indefiniteShape(2, n, Na_all, Ra_local);
	EXPECT_EQ(X.Na_top, (std::vector<uint32_t>{17, 18, 19}));
	EXPECT_NEAR(X.R_topShare, 2.0 / (2.0 + 197 * 1e-4), 1e-12);
	// A block's vector: its entries belong to the samples given, and the
	// constant share counts the whole matrix's order.
	IndefiniteShape X_block = indefiniteShape(1, 4 * n, {600, 601, 602, 603}, {0.5, 0.5, 0.5, 0.5});
	EXPECT_EQ(X_block.N_cause, IndefiniteShape::FEW_SAMPLES);
	EXPECT_NEAR(X_block.R_constant, 4.0 / (4 * n), 1e-15);
	EXPECT_EQ(X_block.Na_top[0], 600u);
}

} // namespace TESSIR_TEST_FILE
