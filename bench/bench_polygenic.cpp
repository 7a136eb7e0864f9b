// The polygenic null model and the variant score test on a relatedness of
// n samples built from random genotypes (K = Z Z' / m, m = n + 1000, so K has
// full rank), a phenotype with h2 = 0.5 and two covariates, on a pool of 8
// threads:
//   BM_PolyEigen      the eigendecomposition of K (once per n);
//   BM_PolyFit        the fit on the given eigen pair: rotation of the design
//                     and phenotype, moment start, EM + AI-REML (or the
//                     spectral search: second argument 1), estimate record,
//                     fixed fit and BLUP;
//   BM_PolyScore      the Rao statistic of V variants (blocks of 2000 rotated
//                     by one product each; generating them is not timed);
//   BM_PolyScoreMixed the same with allele frequencies log-uniform in
//                     [1/(2n), 0.5] (about two thirds of the variants carried
//                     by few enough samples to be rotated sparsely), the values
//                     standardised as the program holds them ((g - 2f)/sd, so a
//                     non-carrier's value is not 0) and the rotation chosen per
//                     variant (making U' and U1 is timed);
//   BM_GemmaNull      `gemma -g -p -c -k K.txt -lmm 4` on the same K, phenotype
//                     and covariates with one variant, when gemma is on the
//                     PATH (writing its input files is not timed).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

#include "analyses/nullmodel/polygenic.h"
#include "analyses/nullmodel/variant_score.h"
#include "dev/memmgr.h"
#include "frame/option.h"
#include "linalg/threaded_products.h"
#include "linalg/decomp.h"
#include "frame/log.h"
#include "frame/worker.h"

namespace {

const uint32_t N_FIXED = 3;

void startPool() {
	if (cWorker::getThreadCount() > 0) return;
	clearReport();
	OPT.N_thread = cWorker::init(8);
}

struct cPolyBenchData {
	uint32_t            n;
	double**            K      = nullptr; // n x n
	double**            X      = nullptr; // p x n
	std::vector<double> y;
	double*             Ra_val = nullptr; // eigen pair, computed by BM_PolyEigen
	double**            U      = nullptr;

	explicit cPolyBenchData(uint32_t N) : n(N) {
		startPool();
		std::mt19937_64                  X_rng(N);
		std::normal_distribution<double> X_norm;
		uint32_t                         m = n + 1000;
		double**                         Z = _sseMatrix(n, m);
		for (uint32_t j = 0; j < m; j++) {
			double R_f = std::uniform_real_distribution<double>(0.05, 0.5)(X_rng);
			double R_s = std::sqrt(2.0 * R_f * (1.0 - R_f));
			std::binomial_distribution<int> X_g(2, R_f);
			for (uint32_t i = 0; i < n; i++) Z[i][j] = (X_g(X_rng) - 2.0 * R_f) / R_s;
		}
		K = sseThrRowMMt(Z, n, m, Z, n, m);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) K[i][j] /= m;
		X = _sseMatrix(N_FIXED, n);
		y.resize(n);
		for (uint32_t i = 0; i < n; i++) {
			X[0][i] = 1.0, X[1][i] = X_norm(X_rng), X[2][i] = X_rng() % 2;
			y[i]    = 1.0 + 0.3 * X[1][i] - 0.2 * X[2][i] + std::sqrt(0.5) * X_norm(X_rng);
		}
		for (uint32_t j = 0; j < m; j++) {
			double R_b = X_norm(X_rng) * std::sqrt(0.5 / m);
			for (uint32_t i = 0; i < n; i++) y[i] += Z[i][j] * R_b;
		}
		deallocMatrix(Z, n, true);
	}
	void decompose() {
		if (!Ra_val) Ra_val = EIGENDECOMPOSITION(K, n, &U, false, false);
	}
	static cPolyBenchData& get(uint32_t n) {
		static std::map<uint32_t, std::unique_ptr<cPolyBenchData>> Xm;
		auto& X = Xm[n];
		if (!X) X.reset(new cPolyBenchData(n));
		return *X;
	}
};

void BM_PolyEigen(benchmark::State& X_state) {
	cPolyBenchData& D = cPolyBenchData::get((uint32_t)X_state.range(0));
	for (auto _ : X_state) {
		free(D.Ra_val), D.Ra_val = nullptr;
		deallocMatrix(D.U, D.n, true), D.U = nullptr;
		D.decompose();
		benchmark::DoNotOptimize(D.Ra_val[0]);
	}
}

void BM_PolyFit(benchmark::State& X_state) {
	cPolyBenchData& D = cPolyBenchData::get((uint32_t)X_state.range(0));
	D.decompose();
	PolygenicSettings X_set;
	X_set.B_spectral = X_state.range(1) != 0;
	PolygenicFit X_fit;
	for (auto _ : X_state) {
		double**            XRot = rotateRows(D.U, D.n, D.X, N_FIXED);
		std::vector<double> yRot = rotateVector(D.U, D.n, D.y.data());
		PolygenicData       X_d;
		X_d.N_sample = D.n, X_d.N_fixed = N_FIXED, X_d.Ra_lambda = D.Ra_val, X_d.Ra_xRot = XRot;
		X_d.Ra_yRot  = yRot.data();
		PolygenicStart X_st;
		momentStart(D.K, D.y.data(), D.X, D.n, N_FIXED, true, X_st);
		X_fit = fitPolygenic(X_d, X_st, X_set);
		std::vector<double> Ra_rec(estimateRecordLength(N_FIXED)), b, f, g;
		estimateRecord(X_d, X_fit.R_sig2, X_fit.R_sig2g, X_fit.R_logL, X_fit.Ra_beta.data(), Ra_rec.data());
		polygenicPrediction(X_d, D.U, D.X, X_fit.R_sig2, X_fit.R_sig2g, b, f, g);
		benchmark::DoNotOptimize(g[0]);
		deallocMatrix(XRot, N_FIXED, true);
	}
	X_state.counters["h2"]      = X_fit.R_sig2g / (X_fit.R_sig2 + X_fit.R_sig2g);
	X_state.counters["sig2g"]   = X_fit.R_sig2g;
	X_state.counters["sig2"]    = X_fit.R_sig2;
	X_state.counters["updates"] = X_fit.N_updates;
	X_state.counters["method"]  = X_fit.X_method;
}

void BM_PolyScore(benchmark::State& X_state) {
	cPolyBenchData& D = cPolyBenchData::get((uint32_t)X_state.range(0));
	uint32_t        V = (uint32_t)X_state.range(1), N_block = 2000;
	D.decompose();
	double**            XRot = rotateRows(D.U, D.n, D.X, N_FIXED);
	std::vector<double> yRot = rotateVector(D.U, D.n, D.y.data());
	PolygenicData       X_d;
	X_d.N_sample = D.n, X_d.N_fixed = N_FIXED, X_d.Ra_lambda = D.Ra_val, X_d.Ra_xRot = XRot, X_d.Ra_yRot = yRot.data();
	ScoreNullModel X_null;
	prepareScoreNull(X_d, 0.5, 0.5, X_null);
	double**                  G = _sseMatrix(N_block, D.n);
	std::vector<VariantScore> Xa(N_block);
	std::mt19937_64           X_rng(11);
	double                    R_sum = 0.0;
	for (auto _ : X_state) {
		for (uint32_t j0 = 0; j0 < V; j0 += N_block) {
			X_state.PauseTiming();
			uint32_t N_b = std::min(N_block, V - j0);
			for (uint32_t j = 0; j < N_b; j++) {
				double R_f = 0.01 + 0.49 * (X_rng() % 1000) / 1000.0;
				for (uint32_t i = 0; i < D.n; i++)
					G[j][i] = ((X_rng() % 1000) < 1000 * R_f) + ((X_rng() % 1000) < 1000 * R_f) - 2.0 * R_f;
			}
			X_state.ResumeTiming();
			scoreVariantBlock(X_null, D.U, G, N_b, Xa.data());
			R_sum += Xa[0].R_stat;
		}
	}
	benchmark::DoNotOptimize(R_sum);
	deallocMatrix(G, N_block, true);
	deallocMatrix(XRot, N_FIXED, true);
}

void BM_PolyScoreMixed(benchmark::State& X_state) {
	cPolyBenchData& D = cPolyBenchData::get((uint32_t)X_state.range(0));
	uint32_t        V = (uint32_t)X_state.range(1), N_block = 1024;
	D.decompose();
	double**            XRot = rotateRows(D.U, D.n, D.X, N_FIXED);
	std::vector<double> yRot = rotateVector(D.U, D.n, D.y.data());
	PolygenicData       X_d;
	X_d.N_sample = D.n, X_d.N_fixed = N_FIXED, X_d.Ra_lambda = D.Ra_val, X_d.Ra_xRot = XRot, X_d.Ra_yRot = yRot.data();
	ScoreNullModel X_null;
	prepareScoreNull(X_d, 0.5, 0.5, X_null);
	double**                  G = _sseMatrix(N_block, D.n);
	std::vector<VariantScore> Xa(N_block);
	std::mt19937_64           X_rng(13);
	std::uniform_real_distribution<double> X_unif;
	double                    R_sum = 0.0, R_lo = std::log(0.5 / D.n), R_hi = std::log(0.5);
	uint64_t                  N_sparse = 0;
	for (auto _ : X_state) {
		ScoreRotation X_rot = makeScoreRotation(D.U, D.n);
		for (uint32_t j0 = 0; j0 < V; j0 += N_block) {
			X_state.PauseTiming();
			uint32_t N_b = std::min(N_block, V - j0);
			for (uint32_t j = 0; j < N_b; j++) {
				double   R_f = std::exp(R_lo + (R_hi - R_lo) * X_unif(X_rng)), R_sd = std::sqrt(2.0 * R_f * (1.0 - R_f));
				uint32_t N_off = 0;
				for (uint32_t i = 0; i < D.n; i++) {
					int g = (X_unif(X_rng) < R_f) + (X_unif(X_rng) < R_f);
					N_off += g != 0;
					G[j][i] = (g - 2.0 * R_f) / R_sd;
				}
				N_sparse += N_off <= X_rot.N_sparseMax;
			}
			X_state.ResumeTiming();
			scoreVariantBlock(X_null, X_rot, G, N_b, Xa.data());
			R_sum += Xa[0].R_stat;
		}
		releaseScoreRotation(X_rot, D.n);
	}
	X_state.counters["sparse_share"] = (double)N_sparse / V;
	benchmark::DoNotOptimize(R_sum);
	deallocMatrix(G, N_block, true);
	deallocMatrix(XRot, N_FIXED, true);
}

void BM_GemmaNull(benchmark::State& X_state) {
	if (std::system("command -v gemma > /dev/null 2>&1") != 0) {
		X_state.SkipWithError("gemma is not installed");
		return;
	}
	cPolyBenchData& D = cPolyBenchData::get((uint32_t)X_state.range(0));
	char            S_dir[] = "/tmp/torvel_bench_gemmaXXXXXX";
	if (!mkdtemp(S_dir)) {
		X_state.SkipWithError("no temporary folder");
		return;
	}
	std::string S_base(S_dir);
	FILE*       H = fopen((S_base + "/K.txt").c_str(), "w");
	for (uint32_t i = 0; i < D.n; i++)
		for (uint32_t j = 0; j < D.n; j++) fprintf(H, j + 1 < D.n ? "%.17g " : "%.17g\n", D.K[i][j]);
	fclose(H);
	H = fopen((S_base + "/y.txt").c_str(), "w");
	for (double v : D.y) fprintf(H, "%.17g\n", v);
	fclose(H);
	H = fopen((S_base + "/X.txt").c_str(), "w");
	for (uint32_t i = 0; i < D.n; i++) fprintf(H, "%.17g %.17g %.17g\n", D.X[0][i], D.X[1][i], D.X[2][i]);
	fclose(H);
	H = fopen((S_base + "/g.txt").c_str(), "w");
	fprintf(H, "v0,A,T");
	for (uint32_t i = 0; i < D.n; i++) fprintf(H, ",%d", (int)(i % 3));
	fprintf(H, "\n");
	fclose(H);
	std::string S_cmd = "cd " + S_base + " && gemma -g g.txt -p y.txt -c X.txt -k K.txt -lmm 4 -o r -outdir out > gemma.out 2>&1";
	for (auto _ : X_state)
		if (std::system(S_cmd.c_str()) != 0) X_state.SkipWithError("gemma failed");
	// GEMMA's own figures (minutes in its log): vg, ve and its computation time.
	H = fopen((S_base + "/out/r.log.txt").c_str(), "r");
	char S_line[4096];
	while (H && fgets(S_line, sizeof S_line, H)) {
		double v;
		if (sscanf(S_line, "## vg estimate in the null model = %lf", &v) == 1) X_state.counters["vg"] = v;
		if (sscanf(S_line, "## ve estimate in the null model = %lf", &v) == 1) X_state.counters["ve"] = v;
		if (sscanf(S_line, "## total computation time = %lf", &v) == 1) X_state.counters["gemma_total_s"] = 60 * v;
		if (sscanf(S_line, "##      time on eigen-decomposition = %lf", &v) == 1) X_state.counters["gemma_eigen_s"] = 60 * v;
	}
	if (H) fclose(H);
	std::system(("rm -rf " + S_base).c_str());
}

} // namespace

BENCHMARK(BM_PolyEigen)->Arg(2000)->Arg(5000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PolyFit)
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Args({5000, 0})
    ->Args({5000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_PolyScoreMixed)->Args({5000, 100000})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PolyScore)->Args({5000, 100000})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_GemmaNull)->Arg(2000)->Arg(5000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
