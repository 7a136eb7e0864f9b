#include "test.h"

#include <emmintrin.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "dev/memmgr.h"
#include "frame/common.h"
#include "frame/exporter.h"
#include "frame/ftp.h"
#include "frame/logic.h"
#include "frame/option.h"
#include "frame/stream.h"
#include "frame/timer.h"
#include "io/tes.h"
#include "linalg/decomp.h"
#include "linalg/matrices/sps.h"
#include "linalg/matrices/std.h"
#include "linalg/matrices/sym.h"
#include "linalg/matrix_export.h"
#include "linalg/matrix_kernels.h"
#include "linalg/vector_kernels.h"
#include "stat/specfunc.h"
#include "stat/variates.h"
#include "utils/lists.h"
#include "utils/random.h"

namespace {

SelfTestSettings X_selfTestSettings;

// The multiplication sign of the logged labels: the two-byte EUC-KR character.
#define TS_TIMES "\xA1\xBF"

void _free(double** M, uint32_t N_row) { deallocMatrix(M, N_row, true); }

// Sets the output prefix of the option object and of the writers.
void _setPrefix(const std::string& S_prefix) {
	OPT.assign("out", S_prefix.c_str(), true);
	OPT.S_out             = OPT.getRecord(OPT.findOption("out")).X_value.S_val;
	OutputSettings X_out  = outputSettings();
	X_out.S_prefix        = S_prefix;
	setOutputSettings(X_out);
}

// A dense matrix through the sparse kind and back; the expansion must give
// the matrix itself.
void _sparseRoundTrip(double** Ra_rows, uint32_t N, const char* S_sparse, const char* S_dense, const char* S_diff) {
	cStdMatrix X_a0(N, N, Ra_rows);
	cSpsMatrix X_sps(X_a0);
	cStdMatrix X_d(X_sps);
	cTimer     X_timer;
	{
		cStdMatrix X_prod = X_a0 * cStdMatrix(X_sps);
	}
	logPrint(1, "test_matrix", S_sparse, X_timer.getReadable());
	X_timer.start();
	{
		cStdMatrix X_prod = X_a0 * X_d;
	}
	logPrint(1, "test_matrix", S_dense, X_timer.getReadable());
	logPrint(1, "test_matrix", S_diff,
	         (double)compMMfrobenius(X_d.getRowArray(), N, N, X_a0.getRowArray(), N, N));
}

// Under --verbose the named matrix is written under the current prefix.
void _export(const char* S_name, double** M, uint32_t N) {
	if (OPT.B_verbose) exportMatrix(S_name, M, N, N);
}

void _compareAtSize(uint32_t n) {
	double** A  = randomMatrix(n, n);
	double** B  = randomMatrix(n, n);
	double** S1 = randSymMatrix(n);
	double** S2 = randSymMatrix(n);
	cTimer   X_t;
	auto     F_log = [&](const char* S_fmt) { logPrint(1, "test_matrix", S_fmt, X_t.getReadable()); };

	X_t.start();
	double** Bt = transpose(B, n, n);
	F_log("\ttime(M')           %s\n");
	_export("m1", A, n);
	_export("m2", B, n);

	X_t.start();
	double** MM = sseMpM(A, n, n, B, n, n);
	F_log("\ttime(M1" TS_TIMES "M2)       %s\n");
	_export("MM", MM, n);

	X_t.start();
	double** MtS = sseMtS(B, n, n, S1, n);
	F_log("\ttime(M'" TS_TIMES "S)        %s\n");
	X_t.start();
	double** Bt2 = transpose(B, n, n);
	double** TS  = sseMpS(Bt2, n, n, S1, n);
	F_log("\ttrans-MS %s\n");
	logPrint(1, "test_matrix", "\tMtS-MS diff %g\n", (double)compMMfrobenius(MtS, n, n, TS, n, n));

	X_t.start();
	double** MSMt = sym_sseMSMt(A, n, n, B, n);
	double   R_indir = 0;
	for (uint32_t i = 0; i < n; i++) R_indir += MSMt[i][i];
	F_log("\ttrMSMt(indir)      %s\n");
	X_t.start();
	double R_dir = cStdMatrix(n, n, A, 2).trMSMt(cSymMatrix(B, n, true));
	logPrint(1, "test_matrix", "\ttrMSMt(dir)\t   %s, diff %g\n", X_t.getReadable(), R_indir - R_dir);

	X_t.start();
	double** BBt = sseMMt(B, n, n);
	F_log("\ttime(A" TS_TIMES "A')        %s\n");
	X_t.start();
	double** symBBt = sym_sseMpM(B, n, n, Bt, n, n);
	F_log("\ttime(sym(A" TS_TIMES "B'))   %s\n");
	logPrint(1, "test_matrix", "\tdiff(AA', AB')   = %g\n", (double)compSSfrobenius(BBt, n, symBBt, n));

	double** AAt = sseMpMt(A, n, n, A, n, n);
	X_t.start();
	delete cSymMatrix(AAt, n, true).inv();
	F_log("\ttime(S^-1)         %s\n");
	_export("evMMt", AAt, n);

	X_t.start();
	double** MMt = sseMpMt(A, n, n, B, n, n);
	F_log("\ttime(A" TS_TIMES "B')        %s\n");
	double** MMtTrue = sseMpM(A, n, n, Bt, n, n);
	logPrint(1, "test_matrix", "\tdiff(MM,MMt)     = %g\n", (double)compMMfrobenius(MMt, n, n, MMtTrue, n, n));
	_export("MMt", MMt, n);

	double** S1full = sym2full(S1, n);
	double** S2full = sym2full(S2, n);
	X_t.start();
	double** SM = sseSpM(S1, n, B, n, n);
	F_log("\ttime(S" TS_TIMES "M)         %s\n");
	double** SMtrue = sseMpM(S1full, n, n, B, n, n);
	logPrint(1, "test_matrix", "\tdiff(MM,SM)      = %g\n", (double)compMMfrobenius(SM, n, n, SMtrue, n, n));
	_export("SM", SM, n);
	_export("SMtrue", SMtrue, n);

	X_t.start();
	double** SMt = sseSpMt(S1, n, B, n, n);
	F_log("\ttime(S" TS_TIMES "M')        %s\n");
	double** SMttrue = sseSpM(S1, n, Bt, n, n);
	logPrint(1, "test_matrix", "\tdiff(SM,SMt)     = %g\n", (double)compMMfrobenius(SMt, n, n, SMttrue, n, n));
	_export("SMt", SMt, n);
	_export("SMttrue", SMttrue, n);

	X_t.start();
	double** MS = sseMpS(A, n, n, S2, n);
	F_log("\ttime(M" TS_TIMES "S)         %s\n");
	double** MStrue = sseMpMt(A, n, n, S2full, n, n);
	logPrint(1, "test_matrix", "\tdiff(MS,MMt)     = %g\n", (double)compMMfrobenius(MS, n, n, MStrue, n, n));
	_export("MS", MS, n);
	_export("MStrue", MStrue, n);

	X_t.start();
	double** SS = sseSpS(S1, n, S2, n);
	F_log("\ttime(S1" TS_TIMES "S2)       %s\n");
	double** SStrue = sseMpMt(S1full, n, n, S2full, n, n);
	logPrint(1, "test_matrix", "\tdiff(SS,MMt)     = %g\n", (double)compMMfrobenius(SS, n, n, SStrue, n, n));
	_export("SS", SS, n);
	_export("SStrue", SStrue, n);
	_export("s1", S1full, n);
	_export("s2", S2full, n);

	X_t.start();
	double** SS11 = sseSpS(S1, n);
	F_log("\ttime(S" TS_TIMES "S')        %s\n");
	double** SS11true = sseSpS(S1, n, S1, n);
	logPrint(1, "test_matrix", "\tdiff(selfSS,SS)  = %g\n", (double)compSSfrobenius(SS11true, n, SS11, n));
	_export("SS11true", SS11true, n);
	if (OPT.B_verbose) exportSymMat("SS11", SS11, n);

	for (double** M : {A, B, S1, S2, Bt, MM, MtS, Bt2, TS, MSMt, BBt, symBBt, AAt, MMt, MMtTrue, S1full, S2full, SM,
	                   SMtrue, SMt, SMttrue, MS, MStrue, SS, SStrue, SS11, SS11true})
		_free(M, n);
}

// N_rep rounds of fresh operands, the six products timed; the mean of each.
void _timeAtSize(uint32_t n, uint32_t N_rep) {
	double Ra_total[6] = {0, 0, 0, 0, 0, 0};
	for (uint32_t r = 0; r < N_rep; r++) {
		double** A  = randomMatrix(n, n);
		double** B  = randomMatrix(n, n);
		double** S1 = randSymMatrix(n);
		double** S2 = randSymMatrix(n);
		double** (*Fa_prod[6])(double**, double**, double**, double**, uint32_t) = {
		    [](double** A, double** B, double**, double**, uint32_t n) { return sseMpM(A, n, n, B, n, n); },
		    [](double** A, double** B, double**, double**, uint32_t n) { return sseMpMt(A, n, n, B, n, n); },
		    [](double**, double** B, double** S1, double**, uint32_t n) { return sseSpM(S1, n, B, n, n); },
		    [](double**, double** B, double** S1, double**, uint32_t n) { return sseSpMt(S1, n, B, n, n); },
		    [](double** A, double**, double**, double** S2, uint32_t n) { return sseMpS(A, n, n, S2, n); },
		    [](double**, double**, double** S1, double** S2, uint32_t n) { return sseSpS(S1, n, S2, n); },
		};
		for (int k = 0; k < 6; k++) {
			cTimer   X_t;
			double** R = Fa_prod[k](A, B, S1, S2, n);
			Ra_total[k] += X_t.get();
			_free(R, n);
		}
		for (double** M : {A, B, S1, S2}) _free(M, n);
	}
	const char* Sa_fmt[6] = {"\tMM\t%lf ms\n", "\tMMt\t%lf ms\n", "\tSM\t%lf ms\n",
	                         "\tSMt\t%lf ms\n", "\tMS\t%lf ms\n", "\tSS\t%lf ms\n"};
	for (int k = 0; k < 6; k++) logPrint(1, "test_matrix", Sa_fmt[k], Ra_total[k] / N_rep);
}

// Byte arrays and float arrays of n elements, 16-byte aligned and rounded up
// to a multiple of 16 bytes; a refused block halts with FAIL_MEMALLOC.
void* _aligned(size_t N_bytes) { return _alignedAlloc("test_function", N_bytes ? N_bytes : 1, 16, __FILE__, __LINE__); }

// Four doubles at a time into four floats with packed SSE2 conversions.
void _packedToFloat(const double* Ra_src, float* Ra_dst, size_t N) {
	size_t i = 0;
	for (; i + 4 <= N; i += 4) {
		__m128 X_lo = _mm_cvtpd_ps(_mm_loadu_pd(Ra_src + i));
		__m128 X_hi = _mm_cvtpd_ps(_mm_loadu_pd(Ra_src + i + 2));
		_mm_storeu_ps(Ra_dst + i, _mm_movelh_ps(X_lo, X_hi));
	}
	for (; i < N; i++) Ra_dst[i] = (float)Ra_src[i];
}

} // namespace

void                    setSelfTestSettings(const SelfTestSettings& X_settings) { X_selfTestSettings = X_settings; }
const SelfTestSettings& selfTestSettings() { return X_selfTestSettings; }

int runSelfTests() {
	const SelfTestSettings& X_set = selfTestSettings();
	if (X_set.B_matrix) test_matrix();
	if (X_set.B_matrixFunction) test_matrix_function();
	if (X_set.B_matrixClass) test_matrix_class();
	if (X_set.B_function) test_function();
	return 0;
}

void test_matrix(const MatrixTestSizes& X_sizes, uint32_t N_rep) {
	logPrint(1, "test_matrix", "test_matrix() start\n");
	std::string S_kept = OPT.S_out ? OPT.S_out : outputSettings().S_prefix;

	uint32_t N = X_sizes.N_sparse;
	_sparseRoundTrip(randomMatrix(N, N), N, "Sparse(full) %s\n", "Non-sparse(full) %s\n", " Diff full sparse : %g\n");
	_sparseRoundTrip(randomBinaryMatrix(N, N, 0.05), N, "Sparse(spar) %s\n", "Non-sparse(spar %s\n",
	                 " Diff sparse : %g\n");

	if (N_rep < 1) N_rep = 1;
	for (uint32_t n : X_sizes.Na_size) {
		// The files of this size carry the size after the kept prefix.
		_setPrefix(strFormat("%s_%d", S_kept.c_str(), (int)n));
		logPrint(1, "test_matrix", " --- SIZE %d ---\n", (int)n);
		if (N_rep == 1)
			_compareAtSize(n);
		else
			_timeAtSize(n, N_rep);
	}
	// Later files of the run keep the run's own prefix.
	_setPrefix(S_kept);
	logPrint(1, "test_matrix", "test_matrix() end\n");
}

void test_matrix_function() {
	logPrint(1, "test_matrix_function", "t-distribution x %g df %g : %g\n", 2.0, 1.0, pt(2.0, 1.0));
	haltMsg("test_matrix_function", "--testmatfunc cannot performed without R functionality");
}

void test_matrix_class() { haltMsg("test_matrix_class", "--testmatclass cannot performed without R functionality"); }

void test_function() {
	selfTestDownload();
	selfTestEvaluator();
	selfTestByteToFloat(selfTestConversionSizes());
	selfTestDoubleToFloat(selfTestConversionSizes());
	selfTestHomeExpansion();
	selfTestTwoAccumulators();
	selfTestTesWriter();
	selfTestSplitter(loadStringValues);
}

void selfTestDownload() {
	const FtpSettings& X_set = ftpSettings();
	if (X_set.S_server.empty()) {
		logPrint(1, "test_function", "FTP download skipped: no FTP server is configured\n");
		return;
	}
	std::string S_tmpl = (std::filesystem::temp_directory_path() / "torvel_ftpXXXXXX").string();
	std::vector<char> Sa_dir(S_tmpl.begin(), S_tmpl.end());
	Sa_dir.push_back('\0');
	if (!mkdtemp(Sa_dir.data())) {
		logPrint(1, "test_function", "FTP download skipped: no temporary folder [%s]\n", strerror(errno));
		return;
	}
	{
		cFtpClient X_client;
		X_client.Reset();
		std::string S_login = "user anonymous:" + X_set.S_anonPassword;
		// A failed step prints the client's own message; the test goes on.
		X_client.DoOpen(X_set.S_server.c_str()) && X_client.DoLogin(S_login.c_str()) &&
		    X_client.DoCD("cd snp/organisms/human_9606/rs_fasta") && X_client.DoBinary() &&
		    X_client.DoLCD((std::string("lcd ") + Sa_dir.data()).c_str()) && X_client.DoGet("rs_chAltOnly.fas.gz");
		if (X_client.isConnected()) X_client.DoQuit();
	}
	std::error_code X_err;
	std::filesystem::remove_all(Sa_dir.data(), X_err);
}

void selfTestEvaluator() {
	LogicOperation* X_op     = parse("3 != 3");
	LogicOperand*   X_result = understand(X_op);
	logPrint(1, "test_function", "%s\n", toString(X_result));
	deleteOperand(X_result);
	deleteOperation(X_op);
}

const std::vector<size_t>& selfTestConversionSizes() {
	static const std::vector<size_t> Na_size = {1,  3,  5,  7,  9,  10, 11,   12,   15,
	                                            20, 25, 30, 32, 33, 35, 1000, 9999, 9876540};
	return Na_size;
}

void selfTestByteToFloat(const std::vector<size_t>& Na_size) {
	for (size_t n : Na_size) {
		logPrint(1, "test_function", "Testing size [%d]...\n", (int)n);
		unsigned char* Na_byte = (unsigned char*)_aligned(n);
		float*         Ra_f1   = (float*)_aligned(n * sizeof(float));
		float*         Ra_f2   = (float*)_aligned(n * sizeof(float));
		for (size_t i = 0; i < n; i++) Na_byte[i] = (unsigned char)cTessirRandom::genInt(128);
		cTimer X_t;
		for (size_t i = 0; i < n; i++) Ra_f1[i] = (float)Na_byte[i];
		logPrint(1, "test_function", "non-SSE %s\n", X_t.getReadable());
		X_t.start();
		logPrint(1, "test_function", "SSE %s\n", X_t.getReadable());
		free(Na_byte);
		free(Ra_f1);
		free(Ra_f2);
	}
}

void selfTestDoubleToFloat(const std::vector<size_t>& Na_size) {
	for (size_t n : Na_size) {
		logPrint(1, "test_function", "Testing size [%d]...\n", (int)n);
		double* Ra_d  = _sseVector(n ? n : 1);
		float*  Ra_f1 = (float*)_aligned(n * sizeof(float));
		float*  Ra_f2 = (float*)_aligned(n * sizeof(float));
		for (size_t i = 0; i < n; i++) Ra_d[i] = unifRand();
		cTimer X_t;
		for (size_t i = 0; i < n; i++) Ra_f1[i] = (float)Ra_d[i];
		logPrint(1, "test_function", "non-SSE %s\n", X_t.getReadable());
		X_t.start();
		_packedToFloat(Ra_d, Ra_f2, n);
		logPrint(1, "test_function", "SSE %s\n", X_t.getReadable());
		bool B_same = memcmp(Ra_f1, Ra_f2, n * sizeof(float)) == 0;
		free(Ra_d);
		free(Ra_f1);
		free(Ra_f2);
		if (!B_same) haltMsg("test_function", "Validation failed at size [%d]", (int)n);
	}
}

void selfTestHomeExpansion() {
	int    N_count = 0;
	char** Sa_path = loadStringValues("~/a,~bin/aa,~wkekf", N_count);
	for (int i = 0; i < N_count; i++) {
		cStrFile    X_file(Sa_path[i], "xx", true);
		const char* S_resolved = X_file.getPath();
		printf("Open [%s] [%s]\n", Sa_path[i], S_resolved ? S_resolved : "");
		X_file.close();
	}
	fflush(stdout);
	freeStringValues(Sa_path, N_count);
}

void selfTestTwoAccumulators() {
	double** R     = randomMatrix(1, 100);
	double   Ra_acc[2] = {0, 0}, R_one = 0;
	for (uint32_t i = 0; i < 100; i++) {
		Ra_acc[i & 1] += R[0][i];
		R_one += R[0][i];
	}
	logPrint(1, "test_function", "SSE diff = %g\n", fabs(Ra_acc[0] + Ra_acc[1] - R_one));
	_free(R, 1);
}

void selfTestTesWriter() {
	double**   M = randomMatrix(100, 100);
	cTesWriter X_writer;
	TesAddArgs X_icor;
	X_icor.Na_word[0] = 0;
	X_icor.Na_word[1] = 100;
	X_icor.Na_word[2] = 100;
	X_icor.Na_word[3] = 0;
	TesChunk*  X_chunk = add(*X_writer.getRoot(), TES_ICOR, X_icor);
	TesAddArgs X_mtrx;
	X_mtrx.Ra_matrix  = M;
	X_mtrx.N_row      = 100;
	X_mtrx.N_col      = 100;
	X_mtrx.N_elemSize = 4;
	add(*X_chunk, TES_MTRX, X_mtrx);
	X_writer.save("hoho");
	_free(M, 100);
}

void selfTestSplitter(StringSplitter F_split) {
	static const char* Sa_expect[5] = {"a", "b", "c", "d", "e"};
	int                N_count      = 0;
	char**             Sa_piece     = F_split("a,b,c,d,e", N_count);
	for (int i = 0; i < 5 || i < N_count; i++)
		if (i >= N_count || i >= 5 || !Sa_piece || strcmp(Sa_piece[i], Sa_expect[i]) != 0)
			haltMsg("test_function", "loadStringValues() failed");
	freeStringValues(Sa_piece, N_count);
}
