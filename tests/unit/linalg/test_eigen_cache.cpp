// The eigen cache and the matrix text files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "test_decomp_fixture.h"
#include "linalg/decomp.h"
#include "linalg/family_blocks.h"
#include "linalg/kernel_algebra.h"
#include "linalg/matrix_export.h"

namespace TESSIR_TEST_FILE {

using namespace decomp;
using latest::cOwned;
using latest::cOwnedVec;

namespace {

// --- matrix text files ----------------------------------------------------------

class LaMatFile : public ::testing::Test {
protected:
	void SetUp() override { ::testing::FLAGS_gtest_death_test_style = "fast"; }
	std::string file(const std::string& S_name, const std::string& S_text) {
		X_out.write(S_name, S_text);
		return X_out.S_dir + "/" + S_name;
	}
	cTempOut X_out;
};

TEST_F(LaMatFile, ReadsTables) {
	struct Case {
		std::string         S_text;
		uint32_t            N_row, N_col;
		std::vector<double> Ra_sse, Ra_plain; // row-major; no Ra_plain: makeMatrix refuses the NA
	};
	const std::string S_long(20000, ' ');
	for (const Case& X : {
	         Case{"1 2 3\n4 NA 6\n", 2, 3, {1, 2, 3, 4, -9, 6}, {}},
	         Case{"1\t2\t3\n4\tNA\t6", 2, 3, {1, 2, 3, 4, -9, 6}, {}},
	         Case{"1 2 3\n4 NA 6\n\n7 8\n", 2, 3, {1, 2, 3, 4, -9, 6}, {}},
	         Case{"1 2\r\n3 .5e1\r\n", 2, 2, {1, 2, 3, 5}, {1, 2, 3, 5}},
	         Case{"NA\n", 1, 1, {-9}, {}},
	         Case{"  1.5e2\t\t -2 \n3 4  \t\n   \n9\n", 2, 2, {150, -2, 3, 4}, {150, -2, 3, 4}},
	         // Long lines stay whole lines, whatever the first line's length.
	         Case{"1 2\n3" + S_long + "4\n5 6\n", 3, 2, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
	     }) {
		std::string S_path = file("m.txt", X.S_text);
		uint32_t    r = 0, c = 0;
		double**    Ra_a = makeMatrixSSE(S_path.c_str(), &r, &c);
		cOwned      A(Ra_a, r);
		ASSERT_EQ(r, X.N_row) << X.S_text;
		ASSERT_EQ(c, X.N_col) << X.S_text;
		if (X.Ra_plain.empty()) {
			EXPECT_EXIT(makeMatrix(S_path.c_str(), nullptr, nullptr), ::testing::ExitedWithCode(1),
			            "holds \\[NA\\] at column \\[[0-9]\\], which is not a number");
			continue;
		}
		testing::internal::CaptureStderr();
		uint32_t r2 = 0, c2 = 0;
		double** Ra_b = makeMatrix(S_path.c_str(), &r2, &c2);
		cOwned   B(Ra_b, r2);
		std::string S_log = testing::internal::GetCapturedStderr();
		EXPECT_NE(S_log.find("[" + std::to_string(r) + "*" + std::to_string(c) + " matrix]"), std::string::npos);
		for (uint32_t i = 0; i < r; i++)
			for (uint32_t j = 0; j < c; j++) {
				EXPECT_EQ(A[i][j], X.Ra_sse[i * c + j]) << X.S_text;
				EXPECT_EQ(B[i][j], X.Ra_plain[i * c + j]) << X.S_text;
			}
		cOwned N(makeMatrixSSE(S_path.c_str(), nullptr, nullptr), r); // counts not wanted
	}
	// The words of non-finite values read as those values.
	std::string S_words = file("w.txt", "inf -inf\nnan 1e400\n");
	uint32_t    r_w = 0, c_w = 0;
	cOwned      W(makeMatrixSSE(S_words.c_str(), &r_w, &c_w), 2);
	EXPECT_TRUE(std::isinf(W[0][0]) && W[0][0] > 0 && std::isinf(W[0][1]) && W[0][1] < 0);
	EXPECT_TRUE(std::isnan(W[1][0]) && std::isinf(W[1][1]));
	// A gzip-compressed file reads the same.
	std::string S_gz = X_out.S_dir + "/m.gz";
	gzFile      H    = gzopen(S_gz.c_str(), "wb");
	gzputs(H, "1 NA\n3 4\n");
	gzclose(H);
	uint32_t r = 0, c = 0;
	double** Ra_g = makeMatrixSSE(S_gz.c_str(), &r, &c);
	cOwned   G(Ra_g, r);
	ASSERT_EQ(r, 2u);
	EXPECT_EQ(G[0][1], -9.0);
	EXPECT_EQ(G[1][1], 4.0);
}

TEST_F(LaMatFile, Failures) {
	std::string S_short = file("short.txt", "1 2 3\n4 5\n"), S_empty = file("empty.txt", "");
	std::string S_none  = X_out.S_dir + "/none.txt";
	EXPECT_EXIT(makeMatrixSSE(S_short.c_str(), nullptr, nullptr), ::testing::ExitedWithCode(1),
	            "Line 2 of matrix file \\[.*short.txt\\] holds \\[2\\] values, but its first line holds \\[3\\]");
	EXPECT_EXIT(makeMatrixSSE(S_empty.c_str(), nullptr, nullptr), ::testing::ExitedWithCode(1),
	            "Failed to read matrix content, maybe this file is empty\\?");
	EXPECT_EXIT(makeMatrixSSE(S_none.c_str(), nullptr, nullptr), ::testing::ExitedWithCode(1),
	            "Can't open matrix file \\[.*none.txt\\]");
	EXPECT_EXIT(makeMatrix(S_empty.c_str(), nullptr, nullptr), ::testing::ExitedWithCode(1),
	            "\\[source matrix\\] file \\[.*empty.txt\\] have no contents");
	EXPECT_EXIT(makeMatrix(S_none.c_str(), nullptr, nullptr), ::testing::ExitedWithCode(1),
	            "Failed to open \\[source matrix\\] file");
	EXPECT_EXIT(makeMatrix(S_short.c_str(), nullptr, nullptr), ::testing::ExitedWithCode(1), "Line 2 of matrix file \\[.*short.txt\\] holds \\[2\\] values");
	// A field that is not a number (once read as 0, or as the number it starts with) halts.
	for (const char* S_bad : {"x", "e5", ".e5", "1e", "2E+", "0x1p-1", "1,5"}) {
		SCOPED_TRACE(S_bad);
		std::string S_path = file("bad.txt", std::string("1 2\n3 ") + S_bad + "\n");
		std::string S_token;
		for (const char* p = S_bad; *p; p++) S_token += std::string(strchr(".+", *p) ? "\\" : "") + *p;
		std::string S_want = "Line \\[2\\] of matrix file \\[.*bad.txt\\] holds \\[" + S_token +
		                     "\\] at column \\[2\\], which is not a number";
		EXPECT_EXIT(makeMatrixSSE(S_path.c_str(), nullptr, nullptr), ::testing::ExitedWithCode(1), S_want);
	}
}

TEST_F(LaMatFile, LowerTriangleAndDiagnostics) {
	std::string S_path = file("s.txt", "1 NA 99\n2 3 99\n4 5 6\n");
	uint32_t    r      = 0;
	double**    Ra_s   = makeSymMatSSE(S_path.c_str(), &r);
	cOwned      S(Ra_s, r);
	ASSERT_EQ(r, 3u);
	EXPECT_EQ(S[0][0], 1.0);
	EXPECT_EQ(S[1][1], 3.0);
	EXPECT_EQ(S[2][1], 5.0);
	// Fields after the triangle are ignored; too few, or too few columns, halt.
	double** Ra_t = makeSymMatSSE(file("t.txt", "1 2 3\n4 5 6 7 8\n").c_str(), &r);
	cOwned   T(Ra_t, r);
	EXPECT_EQ(T[1][1], 5.0);
	std::string S_few = file("few.txt", "1 2 3\n4\n"), S_tall = file("tall.txt", "1\n2\n");
	EXPECT_EXIT(makeSymMatSSE(S_few.c_str(), nullptr), ::testing::ExitedWithCode(1), "Too few values at 2 line");
	EXPECT_EXIT(makeSymMatSSE(S_tall.c_str(), nullptr), ::testing::ExitedWithCode(1), "has \\[2\\] rows but only");

	std::string S_m = file("c.txt", "1 2\n3 4\n");
	cOwned      M(_sseMatrix(2, 2), 2);
	M[0][0] = 1, M[0][1] = 2.5, M[1][0] = 3, M[1][1] = 3;
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	compareMatrix(M.R, 2, 2, S_m.c_str(), "diff");
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "\ndiff\n0\t0.5\t\n0\t-1\t\n");
	EXPECT_EXIT(compareMatrix(M.R, 3, 2, S_m.c_str(), nullptr), ::testing::ExitedWithCode(1), "Unmatch row \\[mem 3, file 2\\]");
	EXPECT_EXIT(compareMatrix(M.R, 2, 1, S_m.c_str(), nullptr), ::testing::ExitedWithCode(1),
	            "Unmatch column \\[mem 1, file 2\\]");

	cOwned Z(_sseEmptyMatrix(2, 2), 2);
	std::string S_diff = X_out.S_dir + "/diff.txt";
	testing::internal::CaptureStdout();
	dumpMatrixDiff(M.R, 2, 2, Z.R, S_diff.c_str());
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error sum : 9.5\nError mean : 2.375\n");
	X_out.write("unused", "");
	std::ifstream     X_in(S_diff);
	std::stringstream X_ss;
	X_ss << X_in.rdbuf();
	EXPECT_EQ(X_ss.str(), "1(0,0)\t2.5(0,1)\t\n3(1,0)\t3(1,1)\t\n");
}

// --- the record of a relatedness --------------------------------------------------

// One record of one matrix, whatever its form (rows, family blocks, a dense
// or sparse operator) and the order its cells are added in; another record
// for any change of any cell, down to its last bit, for cells trading
// places, and for another order.  0 and -0 are the same cell.
TEST(RelatednessFingerprint, OneRecordOfEveryBitOfEveryCell) {
	// Samples 1, 3 and 4 one family, 0 and 2 another, 5 to 9 alone.
	FamilyBlockMatrix X_blocks(std::vector<double>{1.0, 1.25, 1.0, 1.0, 1.0, 1.03125, 1.0, 1.0, 1.0, 1.0});
	X_blocks.block((uint32_t)X_blocks.addBlock({1, 3, 4})).at(1, 0) = 0.5;
	X_blocks.block(0).at(0, 1)                                       = 0.5;
	X_blocks.block(0).at(2, 1) = X_blocks.block(0).at(1, 2) = 0.25;
	X_blocks.block((uint32_t)X_blocks.addBlock({0, 2})).at(1, 0)   = 0.1 + 0.2;
	X_blocks.block(1).at(0, 1)                                       = 0.1 + 0.2;
	const uint32_t n   = 10;
	cOwned         R(X_blocks.denseRows(), n);
	std::string    S_rec = relatednessFingerprint(R.R, n);
	EXPECT_EQ(S_rec.compare(0, 17, "samples=10;cells="), 0) << S_rec;
	EXPECT_EQ(S_rec.size(), 17u + 16u) << S_rec;
	EXPECT_EQ(relatednessFingerprint(X_blocks), S_rec);
	SymmetricOperator X_sparse = symmetricFromRows(R.R, n), X_dense;
	X_dense.N_kind             = SymmetricOperator::DENSE;
	X_dense.N_n                = n;
	for (uint32_t i = 0; i < n; i++) X_dense.Ra_rowView.push_back(R[i]);
	EXPECT_EQ(X_sparse.N_kind, SymmetricOperator::SPARSE);
	EXPECT_EQ(relatednessFingerprint(X_sparse), S_rec);
	EXPECT_EQ(relatednessFingerprint(X_dense), S_rec);
	// The cells added in another order, the upper triangle's, and with -0.
	cRelatednessFingerprint X_back(n);
	for (uint32_t i = n; i-- > 0;)
		for (uint32_t j = i + 1; j-- > 0;) X_back.add(j, i, R[i][j] == 0.0 ? -0.0 : R[i][j]);
	EXPECT_EQ(X_back.record(), S_rec);
	// Changes.
	auto X_changed = [&](uint32_t i, uint32_t j, double R_cell) {
		double R_old = R[i][j];
		R[i][j] = R_cell;
		std::string S = relatednessFingerprint(R.R, n);
		R[i][j] = R_old;
		return S;
	};
	EXPECT_NE(X_changed(2, 0, 0.3), S_rec) << "0.1 + 0.2 is not 0.3";
	EXPECT_NE(X_changed(2, 0, std::nextafter(R[2][0], 1.0)), S_rec) << "one bit";
	EXPECT_NE(X_changed(5, 5, std::nextafter(1.03125, 2.0)), S_rec) << "one bit of the diagonal";
	EXPECT_NE(X_changed(5, 2, 1e-300), S_rec) << "a cell of 0";
	EXPECT_NE(X_changed(3, 1, 0.25), S_rec);
	cOwned R_swap(X_blocks.denseRows(), n);
	std::swap(R_swap[3][1], R_swap[4][3]); // 0.5 and 0.25 trade places
	EXPECT_NE(relatednessFingerprint(R_swap.R, n), S_rec);
	EXPECT_NE(relatednessFingerprint(R.R, n - 1), S_rec);
	cRelatednessFingerprint X_other(n + 1);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) X_other.add(i, j, R[i][j]);
	EXPECT_NE(X_other.record(), S_rec) << "the order is recorded";
}

// --- eigen cache ----------------------------------------------------------------

class LaEigenCache : public ::testing::Test {
protected:
	void SetUp() override {
		::testing::FLAGS_gtest_death_test_style = "fast";
		setMakeEv(false);
		setEv(nullptr);
	}
	// The eigen cache settings end with X_out.
	void setMakeEv(bool B_on) { X_out.X_settings.makeEv(B_on); }
	void setEv(const char* S_prefix) { X_out.X_settings.evPrefix(S_prefix); }
	// getEigenPhi, and what it found of the cache.  Linear algebra tells the
	// caller, not the user: no message about the cache (only the writers'
	// OUTPUT lines of a pair written under --makeev).
	EigenCacheUse phi(double** S, uint32_t n, cOwned& V, cOwnedVec& d, const int32_t* Na_labels = nullptr,
	                  cOwnedVec* Xp_signed = nullptr) {
		double**      Ra_v = nullptr;
		double *      Ra_d = nullptr, *Ra_s = nullptr;
		EigenCacheUse X_use;
		testing::internal::CaptureStderr();
		getEigenPhi(S, n, &Ra_v, &Ra_d, Na_labels, Xp_signed ? &Ra_s : nullptr, &X_use);
		std::string S_console = testing::internal::GetCapturedStderr();
		EXPECT_EQ(S_console.find("Cached"), std::string::npos) << S_console;
		EXPECT_EQ(S_console.find("WARNING"), std::string::npos) << S_console;
		V = cOwned(Ra_v, n);
		std::swap(d.P, Ra_d);
		free(Ra_d);
		if (Xp_signed) std::swap(Xp_signed->P, Ra_s);
		free(Ra_s);
		return X_use;
	}
	size_t files() {
		std::string S_ls = X_out.S_dir + "/ls.out";
		(void)!system(("ls '" + X_out.S_dir + "' | grep -v ls.out | wc -l > '" + S_ls + "'").c_str());
		std::ifstream X_in(S_ls);
		size_t        N = 0;
		X_in >> N;
		return N;
	}
	cTempOut X_out;
};

TEST_F(LaEigenCache, ComputesWithoutCacheOptions) {
	auto      A = makeFull("spd", 5);
	cOwned    S = toTri(A), V;
	cOwnedVec d;
	EigenCacheUse X_use = phi(S.R, 5, V, d);
	EXPECT_EQ(files(), 0u) << "nothing written";
	EXPECT_EQ(X_use.N_state, EigenCacheUse::NO_CACHE);
	EXPECT_EQ(X_use.S_prefix, "");
	double**  Z = nullptr;
	cOwnedVec e(EIGENDECOMPOSITION(S.R, 5, &Z, false, false));
	cOwned    Zo(Z, 5);
	for (uint32_t k = 0; k < 5; k++) {
		EXPECT_EQ(d[k], e[k]);
		for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(V[k][i], Z[k][i]) << "eigenvectors as rows";
	}
}

TEST_F(LaEigenCache, WritesThenReadsBack) {
	// A 2 x 2 matrix with known pairs: diag(4, 1) gives values 4, 1 and unit rows.
	cOwned S(_sseEmptySymMat(2), 2);
	S[0][0] = 1, S[1][1] = 4;
	setMakeEv(true);
	cOwned        V;
	cOwnedVec     d;
	EigenCacheUse X_use = phi(S.R, 2, V, d);
	// Full precision, so that a pair read back is the pair computed, and
	// after a blank line the record of the matrix they decompose.
	const std::string S_record = "\n#RELATEDNESS\t" + relatednessFingerprint(S.R, 2) + "\n";
	EXPECT_EQ(relatednessFingerprint(S.R, 2).compare(0, 16, "samples=2;cells="), 0) << relatednessFingerprint(S.R, 2);
	EXPECT_EQ(X_out.read("eigen.vect"),
	          "0.0000000000000000e+00\t1.0000000000000000e+00\t\n1.0000000000000000e+00\t0.0000000000000000e+00\t\n" +
	              S_record);
	EXPECT_EQ(X_out.read("eigen.val"), "4.0000000000000000e+00\t1.0000000000000000e+00\t\n" + S_record);
	EXPECT_EQ(X_use.N_state, EigenCacheUse::NO_CACHE) << "the output prefix had no cache yet";

	// A later run on the same matrix reads them.
	setMakeEv(false);
	setEv(X_out.S_prefix.c_str());
	cOwned    V1;
	cOwnedVec d1;
	X_use = phi(S.R, 2, V1, d1);
	EXPECT_EQ(X_use.N_state, EigenCacheUse::LOADED);
	EXPECT_EQ(X_use.S_prefix, X_out.S_prefix);
	EXPECT_FALSE(X_use.B_reused);
	EXPECT_EQ(d1[0], 4.0);
	EXPECT_EQ(V1[0][1], 1.0);

	// Another matrix of that size: the cache is not its, so the pair is
	// computed and the cache is told stale.
	cOwned S2(_sseEmptySymMat(2), 2);
	S2[0][0] = 7, S2[1][0] = 0.5, S2[1][1] = -3;
	cOwned    V2;
	cOwnedVec d2;
	X_use = phi(S2.R, 2, V2, d2);
	EXPECT_EQ(X_use.N_state, EigenCacheUse::STALE);
	EXPECT_EQ(X_use.S_prefix, X_out.S_prefix);
	EXPECT_EQ(X_use.N_order, 2u);
	EXPECT_NEAR(std::max(d2[0], d2[1]), (4.0 + std::sqrt(101.0)) / 2.0, 1e-12); // S2's own largest eigenvalue

	// --makeev alone reuses the output prefix's cache, and says that it did.
	setEv(nullptr);
	setMakeEv(true);
	cOwned    V3;
	cOwnedVec d3;
	X_use = phi(S.R, 2, V3, d3);
	EXPECT_EQ(X_use.N_state, EigenCacheUse::LOADED);
	EXPECT_TRUE(X_use.B_reused);
	EXPECT_EQ(X_use.S_prefix, X_out.S_prefix);
	EXPECT_EQ(d3[1], 1.0);
}

// The cache of an indefinite matrix keeps the negative eigenvalues: read
// back it reproduces the matrix, gives the zeroed values as the computation
// does and the signed ones when asked.  A cache of the zeroed values does not
// reproduce it, even with the matrix's record, and is computed anew.
TEST_F(LaEigenCache, IndefiniteMatrixKeepsItsSigns) {
	const uint32_t n = 7;
	auto           A = makeFull("indef", n);
	cOwned         S = toTri(A);
	double **      Z = nullptr, **W = nullptr;
	cOwnedVec      Ra_zeroed(EIGENDECOMPOSITION(S.R, n, &Z, false, false));
	cOwnedVec      Ra_signed(signedEIGENDECOMPOSITION(S.R, n, &W, false));
	cOwned         Zo(Z, n), Wo(W, n);
	ASSERT_LT(Ra_signed[n - 1], 0.0);
	// One pair computed and written, one read back, one recomputed over a
	// cache of the zeroed values.
	auto X_check = [&](const char* S_round, EigenCacheUse::eState N_state) {
		cOwned        V;
		cOwnedVec     d, s;
		EigenCacheUse X_use = phi(S.R, n, V, d, nullptr, &s);
		EXPECT_EQ(X_use.N_state, N_state) << S_round;
		for (uint32_t k = 0; k < n; k++) {
			EXPECT_EQ(d[k], Ra_zeroed[k]) << S_round << " value " << k;
			EXPECT_EQ(s[k], Ra_signed[k]) << S_round << " signed value " << k;
			for (uint32_t i = 0; i < n; i++) EXPECT_EQ(V[k][i], Z[k][i]) << S_round;
		}
	};
	setMakeEv(true);
	X_check("computed", EigenCacheUse::NO_CACHE);
	uint32_t  r = 0, c = 0;
	cOwned    L(makeMatrixSSE(X_out.path("eigen.val").c_str(), &r, &c), 1);
	ASSERT_EQ(c, n);
	for (uint32_t k = 0; k < n; k++) EXPECT_EQ(L[0][k], Ra_signed[k]) << "the file keeps the sign";
	setMakeEv(false);
	setEv(X_out.S_prefix.c_str());
	X_check("read back", EigenCacheUse::LOADED);
	exportVector("eigen.val", Ra_zeroed.P, n, 16, "\n#RELATEDNESS\t" + relatednessFingerprint(S.R, n) + "\n");
	X_check("zeroed cache", EigenCacheUse::STALE);
}

// The cache is checked against the matrix at the matrix's own scale: at any
// scale of its cells (a relatedness of small cells included) the run's own
// cache is loaded and the cache of another matrix of that scale is stale.
TEST_F(LaEigenCache, StaleAtAnyScale) {
	const uint32_t n = 6;
	for (double R_scale : {1e-9, 1e-3, 1.0, 1e6}) {
		std::string S_what = "scale " + std::to_string(R_scale);
		auto        A      = makeFull("spd", n);
		for (auto& Ra_row : A)
			for (double& x : Ra_row) x *= R_scale;
		// Another matrix of that scale: one pair's cell differs by a tenth.
		auto B = A;
		B[4][1] = B[1][4] = A[4][1] + 0.1 * R_scale;
		cOwned SA = toTri(A), SB = toTri(B);
		cTempOut X_dir; // a cache of its own for each scale
		setEv(nullptr);
		setMakeEv(true);
		cOwned    V;
		cOwnedVec d;
		EXPECT_EQ(phi(SA.R, n, V, d).N_state, EigenCacheUse::NO_CACHE) << S_what;
		setMakeEv(false);
		setEv(X_dir.S_prefix.c_str());
		EXPECT_EQ(phi(SA.R, n, V, d).N_state, EigenCacheUse::LOADED) << S_what << ": its own cache";
		EXPECT_EQ(phi(SB.R, n, V, d).N_state, EigenCacheUse::STALE) << S_what << ": the cache of another matrix";
		// The same by family blocks (one family).
		std::vector<int32_t> Na_lab(n, 1);
		EXPECT_EQ(phi(SB.R, n, V, d, Na_lab.data()).N_state, EigenCacheUse::STALE) << S_what << " by family";
	}
}

TEST_F(LaEigenCache, RoundTripAndGzip) {
	auto A = makeFull("spd", 7);
	for (int N_gz : {0, 1}) {
		cTempOut X_dir; // its own prefix, gzip on or off, until the end of the round
		X_dir.X_settings.gzip(N_gz == 1);
		setMakeEv(true);
		cOwned    S = toTri(A), V, V2;
		cOwnedVec d, d2;
		phi(S.R, 7, V, d);
		EXPECT_EQ(phi(S.R, 7, V2, d2).N_state, EigenCacheUse::LOADED) << "gzip " << N_gz;
		for (uint32_t k = 0; k < 7; k++) {
			EXPECT_EQ(d2[k], d[k]) << "gzip " << N_gz;
			for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(V2[k][i], V[k][i]) << "gzip " << N_gz;
		}
	}
}

TEST_F(LaEigenCache, WrongSizesAreRecomputed) {
	auto              A = makeFull("spd", 3);
	cOwned            S = toTri(A);
	const std::string S_record = "\n#RELATEDNESS\t" + relatednessFingerprint(S.R, 3) + "\n";
	struct Case {
		std::string S_vect, S_val, S_why;
		uint32_t    N_rows, N_cols; // of the file that does not fit (the values are read first)
	};
	for (const Case& X : {Case{"1\t0\t\n0\t1\t\n", "1\t1\t\n", "another sample count", 1, 2},
	                      Case{"1 0 0\n0 1 0\n0 0 1\n", "1\n1\n1\n", "values on n lines", 3, 1},
	                      Case{"1 0 0\n0 1 0\n", "1 1 1\n" + S_record, "vector file not square", 2, 3},
	                      Case{"1 0 0\n0 1 0\n0 0 1\n0 0 1\n", "1 1 1\n" + S_record, "vector file of more rows", 4, 3},
	                      Case{"1 0 0\n0 1 0\n0 0 1\n", "1 1\n", "values of another count", 1, 2}}) {
		X_out.write("old.eigen.vect", X.S_vect);
		X_out.write("old.eigen.val", X.S_val);
		setEv((X_out.S_dir + "/old").c_str());
		setMakeEv(true);
		unlink(X_out.path("eigen.vect").c_str());
		cOwned        V;
		cOwnedVec     d;
		EigenCacheUse X_use = phi(S.R, 3, V, d);
		// Like a stale cache of the right size: told, and computed anew.
		EXPECT_EQ(X_use.N_state, EigenCacheUse::OTHER_SIZE) << X.S_why;
		EXPECT_EQ(X_use.S_prefix, X_out.S_dir + "/old") << X.S_why;
		EXPECT_TRUE(X_use.B_named) << X.S_why;
		EXPECT_EQ(X_use.N_rows, X.N_rows) << X.S_why;
		EXPECT_EQ(X_use.N_cols, X.N_cols) << X.S_why;
		EXPECT_EQ(X_use.N_order, 3u) << X.S_why;
		cOwnedVec e(EIGENDECOMPOSITION(S.R, 3, nullptr, false, false));
		EXPECT_EQ(d[0], e[0]) << X.S_why << ": computed, not the cached 1";
		EXPECT_TRUE(X_out.exists("eigen.vect")) << X.S_why << ": the new pair goes to the output prefix";
	}
	// A missing file is no error either: the files that --ev names and that
	// are not there are told, and the pair is computed anew (so is one file
	// of the pair missing under --makeev alone).
	setEv((X_out.S_dir + "/nothing").c_str());
	cOwned        V;
	cOwnedVec     d;
	EigenCacheUse X_none = phi(S.R, 3, V, d);
	EXPECT_EQ(X_none.N_state, EigenCacheUse::MISSING);
	EXPECT_EQ(X_none.S_missing,
	          "[" + X_out.S_dir + "/nothing.eigen.vect] and [" + X_out.S_dir + "/nothing.eigen.val]");
	unlink(X_out.path("eigen.val").c_str());
	setEv(nullptr);
	setMakeEv(true);
	cOwned        V_half;
	cOwnedVec     d_half;
	EigenCacheUse X_half = phi(S.R, 3, V_half, d_half);
	EXPECT_EQ(X_half.N_state, EigenCacheUse::MISSING);
	EXPECT_FALSE(X_half.B_named);
	EXPECT_EQ(X_half.S_missing, "[" + X_out.path("eigen.val") + "]");
}

// Whatever sits at the cache's names, nothing halts: a file that cannot be
// read as a table of numbers, a cache without the record of its matrix (an
// earlier version's) or with the record of another matrix (one that agrees
// with this one to six digits) is not used.  Under --makeev alone the pair
// is computed, the same as without a cache, and written in its place (a
// symbolic link replaced, the file it points to left as it was); the
// run's own cache is then taken.  Under --ev the same files are told alike.
TEST_F(LaEigenCache, WhatSitsAtTheCacheNamesIsNotUsed) {
	const uint32_t n = 4;
	auto           A = makeFull("spd", n);
	cOwned         S = toTri(A);
	cOwned         S_six(_sseSymMat(n), n); // the matrix with its cells written to six digits
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) {
			char S_buf[32];
			snprintf(S_buf, sizeof(S_buf), "%g", S[i][j]);
			S_six[i][j] = atof(S_buf);
		}
	const std::string S_other = "\n#RELATEDNESS\t" + relatednessFingerprint(S_six.R, n) + "\n";
	ASSERT_NE(relatednessFingerprint(S_six.R, n), relatednessFingerprint(S.R, n));
	// The pair of the matrix, as a fresh run computes it, and its cache files.
	cOwned    V_fresh;
	cOwnedVec d_fresh;
	phi(S.R, n, V_fresh, d_fresh);
	std::string S_vect, S_val;
	{
		cTempOut X_dir;
		X_dir.X_settings.makeEv(true);
		cOwned    V;
		cOwnedVec d;
		phi(S.R, n, V, d);
		S_vect = X_dir.read("eigen.vect");
		S_val  = X_dir.read("eigen.val");
	}
	auto X_noRecord = [](const std::string& S) { return S.substr(0, S.find("\n\n") + 1); };
	struct Case {
		const char*           S_what;
		std::string           S_vect, S_val;
		EigenCacheUse::eState N_state;
		std::string           S_why; // UNREADABLE: the reason given
	};
	const std::string S_vectFile = X_out.path("eigen.vect"), S_valFile = X_out.path("eigen.val");
	const Case        Xa_case[] = {
        {"empty files", "", "", EigenCacheUse::UNREADABLE,
         "[" + S_valFile + "] holds no values (it is empty, or begins with a blank line)"},
        {"a text", "my text\n", "my text\n", EigenCacheUse::UNREADABLE,
         "line 1 of [" + S_valFile + "] holds [my] at column 1, which is not a number"},
        {"a text after good values", "my text\n", S_val, EigenCacheUse::UNREADABLE,
         "line 1 of [" + S_vectFile + "] holds [my] at column 1, which is not a number"},
        {"a row of another length", "1 2 3 4\n1 2\n", S_val, EigenCacheUse::UNREADABLE,
         "line 2 of [" + S_vectFile + "] holds [2] values, but its first line holds [4]"},
        {"a cut file", S_vect.substr(0, S_vect.size() - 1), S_val, EigenCacheUse::UNREADABLE,
         "line " + std::to_string(n + 2) + " of [" + S_vectFile + "] has no line end: the file was cut short"},
        {"a blank line first", "\n" + S_vect, S_val, EigenCacheUse::UNREADABLE,
         "[" + S_vectFile + "] holds no values (it is empty, or begins with a blank line)"},
        {"an earlier version's cache", X_noRecord(S_vect), X_noRecord(S_val), EigenCacheUse::NO_RECORD, ""},
        {"text after the record", S_vect + "more\n", S_val, EigenCacheUse::NO_RECORD, ""},
        {"the record of a matrix agreeing to six digits", X_noRecord(S_vect) + S_other, X_noRecord(S_val) + S_other,
         EigenCacheUse::STALE, ""},
        {"the values of one matrix, the vectors of another", X_noRecord(S_vect) + S_other, S_val,
         EigenCacheUse::STALE, ""},
    };
	for (bool B_named : {false, true})
		for (const Case& X : Xa_case) {
			const std::string S_what = std::string(X.S_what) + (B_named ? " (--ev)" : " (--makeev)");
			X_out.write("res.eigen.vect", X.S_vect);
			X_out.write("res.eigen.val", X.S_val);
			setEv(B_named ? X_out.S_prefix.c_str() : nullptr);
			setMakeEv(!B_named);
			cOwned        V;
			cOwnedVec     d;
			EigenCacheUse X_use = phi(S.R, n, V, d);
			EXPECT_EQ(X_use.N_state, X.N_state) << S_what;
			EXPECT_EQ(X_use.S_why, X.S_why) << S_what;
			EXPECT_EQ(X_use.B_named, B_named) << S_what;
			for (uint32_t k = 0; k < n; k++) {
				EXPECT_EQ(d[k], d_fresh[k]) << S_what;
				for (uint32_t i = 0; i < n; i++) EXPECT_EQ(V[k][i], V_fresh[k][i]) << S_what;
			}
			if (B_named) continue;
			EXPECT_EQ(X_out.read("eigen.vect"), S_vect) << S_what << ": the cache written in its place";
			EXPECT_EQ(X_out.read("eigen.val"), S_val) << S_what;
			EXPECT_EQ(phi(S.R, n, V, d).N_state, EigenCacheUse::LOADED) << S_what << ": and taken";
		}
	// A folder, a symbolic link to a text, and gzip-compressed data cut
	// short at the names.
	setEv(nullptr);
	setMakeEv(true);
	auto X_makeev = [&](const char* S_what, EigenCacheUse::eState N_state, const std::string& S_why) {
		cOwned        V;
		cOwnedVec     d;
		EigenCacheUse X_use = phi(S.R, n, V, d);
		EXPECT_EQ(X_use.N_state, N_state) << S_what;
		EXPECT_EQ(X_use.S_why.compare(0, S_why.size(), S_why), 0) << S_what << ": " << X_use.S_why;
		EXPECT_EQ(d[0], d_fresh[0]) << S_what;
	};
	// (The reading alone: a result name that is a folder stops the writer.)
	unlink(S_valFile.c_str());
	ASSERT_EQ(mkdir(S_valFile.c_str(), 0755), 0);
	{
		EigenCacheUse X_use;
		double**      Ra_v = nullptr;
		double*       Ra_d = nullptr;
		EXPECT_FALSE(readEigenCache(X_out.S_prefix, false, n, relatednessFingerprint(S.R, n), &Ra_v, &Ra_d, X_use));
		EXPECT_EQ(X_use.N_state, EigenCacheUse::UNREADABLE);
		EXPECT_EQ(X_use.S_why, "[" + S_valFile + "] is a folder");
		EXPECT_EQ(Ra_v, nullptr);
	}
	rmdir(S_valFile.c_str());
	X_out.write("foreign.txt", "hello world\n");
	unlink(S_vectFile.c_str());
	ASSERT_EQ(symlink((X_out.S_dir + "/foreign.txt").c_str(), S_vectFile.c_str()), 0);
	ASSERT_EQ(symlink((X_out.S_dir + "/foreign.txt").c_str(), S_valFile.c_str()), 0);
	X_makeev("symbolic links to a text", EigenCacheUse::UNREADABLE,
	         "line 1 of [" + S_valFile + "] holds [hello] at column 1, which is not a number");
	struct stat X_stat;
	ASSERT_EQ(lstat(S_vectFile.c_str(), &X_stat), 0);
	EXPECT_FALSE(S_ISLNK(X_stat.st_mode)) << "the link is replaced by the cache";
	ASSERT_EQ(lstat(S_valFile.c_str(), &X_stat), 0);
	EXPECT_FALSE(S_ISLNK(X_stat.st_mode)) << "the link is replaced by the cache";
	std::ifstream     X_in(X_out.S_dir + "/foreign.txt");
	std::stringstream X_ss;
	X_ss << X_in.rdbuf();
	EXPECT_EQ(X_ss.str(), "hello world\n") << "the file the link pointed to is left as it was";
	gzFile H = gzopen(S_valFile.c_str(), "wb");
	gzputs(H, S_val.c_str());
	gzclose(H);
	std::string S_gz = X_out.read("eigen.val");
	X_out.write("res.eigen.val", S_gz.substr(0, S_gz.size() / 2));
	X_makeev("gzip data cut short", EigenCacheUse::UNREADABLE, "[" + S_valFile + "] cannot be read (");
}

TEST_F(LaEigenCache, FamilyLabels) {
	// Two interleaved families; the pair is the family-block decomposition.
	cOwned S(_sseSymMat(4), 4);
	double Ra[4][4] = {{2, 0, 0, 0}, {0.3, 3, 0, 0}, {0.5, 0.2, 2, 0}, {0.1, 0.7, 0.4, 5}};
	for (uint32_t i = 0; i < 4; i++)
		for (uint32_t j = 0; j <= i; j++) S[i][j] = Ra[i][j];
	int32_t   Na_lab[4] = {-1, 7, -1, 7};
	cOwned    V;
	cOwnedVec d, s;
	phi(S.R, 4, V, d, Na_lab, &s);
	std::vector<intptr_t> Na_keys(Na_lab, Na_lab + 4);
	double**              Z = nullptr;
	cOwnedVec             e(famEIGENDECOMPOSITION(S.R, 4, Na_keys.data(), &Z, 0));
	cOwned                Zo(Z, 4);
	for (uint32_t k = 0; k < 4; k++) {
		EXPECT_EQ(d[k], e[k]);
		EXPECT_EQ(s[k], e[k]) << "positive definite blocks: the signed values are the values";
		if (k) {
			EXPECT_LE(d[k - 1], d[k]);
		}
		for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(V[k][i], Z[k][i]);
	}
	// Family {0, 2}: eigenvalues 2 +- 0.5.
	EXPECT_NEAR(d[0], 1.5, 1e-14);
}

// The pedigree kinship of father, mother and daughter on X (twice the
// kinship: father-daughter 1, mother-daughter 1, parents 0, diagonal 1) has
// the eigenvalues 1 + sqrt(2), 1 and 1 - sqrt(2).  Decomposed family by
// family, the model's values set the negative one to 0; the signed ones keep
// it, in the same order, with their eigenvectors.
TEST_F(LaEigenCache, FamilyLabelsKeepTheSignsOfAnIndefiniteBlock) {
	cOwned S(_sseSymMat(4), 4);
	// Samples 0, 1, 3: the trio; sample 2 alone.
	double Ra[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 1, 0, 1}};
	for (uint32_t i = 0; i < 4; i++)
		for (uint32_t j = 0; j <= i; j++) S[i][j] = Ra[i][j];
	int32_t   Na_lab[4] = {5, 5, 9, 5};
	cOwned    V;
	cOwnedVec d, s;
	phi(S.R, 4, V, d, Na_lab, &s);
	const double R_lo = 1.0 - std::sqrt(2.0), R_hi = 1.0 + std::sqrt(2.0);
	std::vector<double> Ra_model(d.P, d.P + 4), Ra_signed(s.P, s.P + 4);
	std::sort(Ra_signed.begin(), Ra_signed.end());
	EXPECT_NEAR(Ra_signed[0], R_lo, 1e-14);
	EXPECT_NEAR(Ra_signed[1], 1.0, 1e-14);
	EXPECT_NEAR(Ra_signed[2], 1.0, 1e-14);
	EXPECT_NEAR(Ra_signed[3], R_hi, 1e-14);
	for (uint32_t k = 0; k < 4; k++) {
		EXPECT_EQ(d[k], s[k] < 0.0 ? 0.0 : s[k]) << "value " << k;
		// Each signed value belongs to its eigenvector: S v = lambda v.
		for (uint32_t i = 0; i < 4; i++) {
			double R_sv = 0.0;
			for (uint32_t j = 0; j < 4; j++) R_sv += (i >= j ? S[i][j] : S[j][i]) * V[k][j];
			EXPECT_NEAR(R_sv, s[k] * V[k][i], 1e-14) << "value " << k << " row " << i;
		}
	}
}

} // namespace

}  // namespace TESSIR_TEST_FILE
