// The working memory of the large-order eigendecomposition and of the
// generalized inverse from eigenpairs: the most that a call adds to the
// resident size of the process, in matrices of the call's order (8 n^2
// bytes).  The null model decomposes the relatedness of every sample and the
// gene-level test inverts it, so at biobank orders each matrix of that order
// the calls hold beside their input is gigabytes.
//
// Each call runs in a child process of its own with a fixed threshold for
// the allocator's mapped blocks, so that what the call frees goes back to the
// system at once and the largest resident size is what the call held at its
// peak, not what earlier calls left in the allocator.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "dev/memmgr.h"
#include "frame/worker.h"
#include "linalg/decomp.h"
#include "linalg/matrix_kernels.h"

namespace TESSIR_TEST_FILE {

namespace {

const uint32_t N_ORDER = 1600;

long _statusKb(const char* S_key) {
	std::ifstream X_in("/proc/self/status");
	std::string   S_line;
	while (std::getline(X_in, S_line))
		if (S_line.rfind(S_key, 0) == 0) return atol(S_line.c_str() + strlen(S_key));
	return -1;
}

// The largest resident size X_call adds, in matrices of order N_ORDER, after
// X_prepare made its input; measured in a child process.  NaN when the
// child failed.
double workingSet(const std::function<void()>& X_prepare, const std::function<void()>& X_call) {
	int Ha_pipe[2];
	if (pipe(Ha_pipe) != 0) return NAN;
	pid_t N_pid = fork();
	if (N_pid == 0) {
		close(Ha_pipe[0]);
		mallopt(M_MMAP_THRESHOLD, 64 * 1024);
		mallopt(M_TRIM_THRESHOLD, 64 * 1024);
		X_prepare();
		returnFreedMemory();
		double R_out = NAN;
		std::ofstream("/proc/self/clear_refs") << "5";
		long N_base = _statusKb("VmRSS:");
		X_call();
		long N_peak = _statusKb("VmHWM:");
		if (N_base > 0 && N_peak > 0) R_out = (N_peak - N_base) * 1024.0 / (8.0 * N_ORDER * N_ORDER);
		ssize_t N_w = write(Ha_pipe[1], &R_out, sizeof R_out);
		_exit(N_w == sizeof R_out ? 0 : 1);
	}
	close(Ha_pipe[1]);
	double R_got = NAN;
	if (N_pid < 0 || read(Ha_pipe[0], &R_got, sizeof R_got) != sizeof R_got) R_got = NAN;
	close(Ha_pipe[0]);
	int N_status = 0;
	if (N_pid > 0) waitpid(N_pid, &N_status, 0);
	return WIFEXITED(N_status) && WEXITSTATUS(N_status) == 0 ? R_got : NAN;
}

// A full-rank relatedness-like matrix Z Z' / m (m = n + 100 columns) as full
// rows, as the relatedness object holds it.
double** relatedness(uint32_t n) {
	std::mt19937_64                        X_rng(11);
	std::uniform_real_distribution<double> X_u(-1.0, 1.0);
	uint32_t                               m = n + 100;
	double**                               Z = _sseMatrix(n, m);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t k = 0; k < m; k++) Z[i][k] = X_u(X_rng);
	double** K = _sseMatrix(n, n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) {
			double s = 0.0;
			for (uint32_t k = 0; k < m; k++) s += Z[i][k] * Z[j][k];
			K[i][j] = K[j][i] = s / m;
		}
	deallocMatrix(Z, n, true);
	return K;
}

bool _skipUnderSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
	// The sanitizer keeps freed blocks in quarantine and maps shadow memory:
	// resident sizes say nothing about the program's own use.
	return true;
#else
	return false;
#endif
}

} // namespace

// Beside its input the decomposition holds its eigenvector matrix (one
// matrix), the upper triangle it reduces (half of one), and at its peak,
// the last merge of divide and conquer, the halves' vectors (half of one)
// and panels of a few hundred rows: at most three matrices in all, where it
// once held five and more (a full working copy, a copy of the halves'
// vectors, the small eigenvector matrix, the merged vectors and their
// sorted copy).
TEST(LaEigenMemory, DecompositionHoldsAtMostThreeMatricesBesideItsInput) {
	if (_skipUnderSanitizer()) GTEST_SKIP() << "resident sizes under the address sanitizer";
	ASSERT_EQ(cWorker::getThreadCount(), 0);
	double** K = nullptr;
	double   R_used = workingSet([&] { K = relatedness(N_ORDER); },
                               [&] {
                                   double** V = nullptr;
                                   double*  d = EIGENDECOMPOSITION(K, N_ORDER, &V, false, false);
                                   // Used, so that nothing is left undone.
                                   if (!(d[0] > 0.0) || !V[0]) _exit(2);
                               });
	ASSERT_FALSE(std::isnan(R_used)) << "the child process failed";
	EXPECT_LE(R_used, 3.0);
	// The eigenvectors themselves are one matrix.
	EXPECT_GE(R_used, 1.0);
}

// The inverse U' diag(1/lambda) U into a given matrix forms the scaled
// eigenvectors a panel of rows at a time and packs the product's operand in
// panels: less than one matrix beside its result, where it once held two
// (all the scaled eigenvectors and the whole packed operand).
TEST(LaEigenMemory, InverseFromEigenpairsHoldsLessThanOneMatrixBesideItsResult) {
	if (_skipUnderSanitizer()) GTEST_SKIP() << "resident sizes under the address sanitizer";
	ASSERT_EQ(cWorker::getThreadCount(), 0);
	const uint32_t n = N_ORDER;
	double **      V = nullptr, **Ra_out = nullptr;
	double*        d = nullptr;
	double         R_used = workingSet(
        [&] {
            std::mt19937_64                        X_rng(5);
            std::uniform_real_distribution<double> X_u(-1.0, 1.0);
            V      = _sseMatrix(n, n);
            d      = _sseVector(n);
            Ra_out = _sseEmptyMatrix(n, n);
            for (uint32_t k = 0; k < n; k++) {
                d[k] = 1.0 + X_u(X_rng);
                for (uint32_t i = 0; i < n; i++) V[k][i] = X_u(X_rng);
            }
            // The result's pages are resident before the call, as the
            // caller's matrix would be.
            for (uint32_t i = 0; i < n; i++) memset(Ra_out[i], 0xff, sizeof(double) * n);
        },
        [&] {
            EigenInverseCounts X = eigenpairsPseudoInverse(V, d, n, Ra_out);
            if (X.N_kept != n) _exit(2);
        });
	ASSERT_FALSE(std::isnan(R_used)) << "the child process failed";
	EXPECT_LE(R_used, 1.0);
}

} // namespace TESSIR_TEST_FILE
