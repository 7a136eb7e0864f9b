// Relatedness-based genotype imputation with the pedigree relatedness
// inverted family by family (--kinship), on two datasets:
//   BM_imputeKinship         400 nuclear families of five (2,000 samples),
//                            300 variants, 5% of the calls missing, read from
//                            a PED written once; twice the kinship by hand;
//   BM_imputeKinshipExample  example/study.bed (520 samples, 1,834 variants,
//                            about 1% missing; run from the source folder),
//                            the program's pedigree kinship.
// Argument: the number of threads (1 runs without the pool).  The label
// carries a hash of the imputed matrix's bytes: equal labels across thread
// counts mean byte-identical matrices.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "analyses/relatedness/cor_impute.h"
#include "analyses/relatedness/pedigree_kinship.h"
#include "frame/exporter.h"
#include "frame/log.h"
#include "frame/option.h"
#include "frame/worker.h"
#include "io/plink.h"
#include "torvel.h"
#include "utils/chromosome.h"

namespace {

const uint32_t N_FAMILY = 400, N_VARIANT = 300;

void _setStr(const char* S_name, char*& S_member, const char* S_value) {
	OPT.assign(S_name, S_value, true);
	S_member = OPT.getRecord(OPT.findOption(S_name)).X_value.S_val;
}

// The options a run without extra options has, the output (the lists the
// load writes) under S_prefix.
void _options(const std::string& S_prefix) {
	OPT.resetForTesting();
	applySpecies(nullptr);
	_setStr("mispheno", OPT.S_mispheno, "-9");
	_setStr("misgeno", OPT.S_misgeno, "0");
	_setStr("out", OPT.S_out, S_prefix.c_str());
	OutputSettings X_out;
	X_out.S_prefix = S_prefix;
	setOutputSettings(X_out);
	clearReport();
}

// A scratch folder, removed with what the load wrote in it.
struct cScratch {
	std::string S_dir;
	cScratch() {
		char S_tmpl[] = "/tmp/torvel_bench_imputeXXXXXX";
		if (mkdtemp(S_tmpl)) S_dir = S_tmpl;
	}
	~cScratch() {
		if (!S_dir.empty()) std::filesystem::remove_all(S_dir);
	}
};

// The dataset and its relatedness (twice the kinship of each nuclear family),
// made once.
struct ImputeData {
	std::unique_ptr<cPlinkIO>        X_io;
	std::vector<std::vector<double>> Ra_rel;
	std::vector<double*>             Ra_rows;

	ImputeData() {
		cScratch X_dir;
		if (X_dir.S_dir.empty()) return;
		std::string S_base = X_dir.S_dir + "/fam";
		_options(S_base);
		_write(S_base);
		X_io.reset(new cPlinkIO((S_base + ".ped").c_str(), cPlinkIO::PLINK_PED));
		X_io->_finalize();
		const uint32_t N = X_io->N_sample;
		Ra_rel.assign(N, std::vector<double>(N, 0.0));
		// Rows follow the PED: five per family, the parents first.
		for (uint32_t i = 0; i < N; i++)
			for (uint32_t j = 0; j < N; j++) {
				bool B_parents = i % 5 < 2 && j % 5 < 2;
				Ra_rel[i][j]   = i == j ? 1.0 : i / 5 == j / 5 && !B_parents ? 0.5 : 0.0;
			}
		for (auto& Ra : Ra_rel) Ra_rows.push_back(Ra.data());
	}
	void _write(const std::string& S_base) {
		std::mt19937                           X_rng(5);
		std::uniform_real_distribution<double> U(0.0, 1.0);
		std::ofstream                          X_map(S_base + ".map"), X_ped(S_base + ".ped");
		std::vector<double>                    Ra_p(N_VARIANT);
		for (uint32_t v = 0; v < N_VARIANT; v++) {
			X_map << 1 + v % 22 << " v" << v << " 0 " << 1000 * (v + 1) << "\n";
			Ra_p[v] = 0.05 + 0.4 * U(X_rng);
		}
		const char* Sa_call[] = {"A A", "A C", "C C"};
		for (uint32_t f = 0; f < N_FAMILY; f++) {
			std::vector<int> Na_fa(N_VARIANT), Na_mo(N_VARIANT);
			for (int k = 0; k < 5; k++) {
				std::string S_fid = "F" + std::to_string(f), S_fa = S_fid + "_p", S_mo = S_fid + "_m";
				std::string S_iid = k == 0 ? S_fa : k == 1 ? S_mo : S_fid + "_c" + std::to_string(k);
				X_ped << S_fid << " " << S_iid << " " << (k < 2 ? "0 0 " : S_fa + " " + S_mo + " ")
				      << (k == 1 ? 2 : 1) << " -9";
				for (uint32_t v = 0; v < N_VARIANT; v++) {
					int N_g;
					if (k < 2)
						N_g = (U(X_rng) < Ra_p[v]) + (U(X_rng) < Ra_p[v]), (k ? Na_mo : Na_fa)[v] = N_g;
					else
						N_g = (Na_fa[v] == 2 || (Na_fa[v] == 1 && U(X_rng) < 0.5)) +
						      (Na_mo[v] == 2 || (Na_mo[v] == 1 && U(X_rng) < 0.5));
					X_ped << " " << (U(X_rng) < 0.05 ? "0 0" : Sa_call[N_g]);
				}
				X_ped << "\n";
			}
		}
	}
};

ImputeData& data() {
	static ImputeData X;
	return X;
}

// example/study.bed and its pedigree kinship.
struct ExampleData {
	std::unique_ptr<cPlinkIO>      X_io;
	std::unique_ptr<cPDDTAnalysis> X_kin;

	ExampleData() {
		if (access("example/study.bed", R_OK)) return;
		cScratch X_dir;
		if (X_dir.S_dir.empty()) return;
		_options(X_dir.S_dir + "/example");
		X_io.reset(new cPlinkIO("example/study.bed", cPlinkIO::PLINK_BED));
		X_io->_finalize();
		X_kin.reset(new cPDDTAnalysis(X_io.get(), SampleValueSource()));
		X_kin->run();
	}
};

ExampleData& example() {
	static ExampleData X;
	return X;
}

uint64_t _hash(double** Ra, uint32_t N_row, uint32_t N_col) {
	uint64_t N_h = 1469598103934665603ull;
	for (uint32_t v = 0; v < N_row; v++) {
		const unsigned char* Ca = (const unsigned char*)Ra[v];
		for (size_t b = 0; b < sizeof(double) * N_col; b++) N_h = (N_h ^ Ca[b]) * 1099511628211ull;
	}
	return N_h;
}

void _run(benchmark::State& X_state, cIO* X_io, double** Ra_rel) {
	if (!X_io || !Ra_rel) {
		X_state.SkipWithError("dataset not available");
		return;
	}
	const int N_thread = (int)X_state.range(0);
	clearReport();
	if (N_thread > 1) cWorker::init(N_thread);
	ImputeSettings X_set;
	X_set.B_famInv = true;
	X_set.N_thread = N_thread;
	for (auto _ : X_state) X_io->impute(new cCorImpute(X_io, Ra_rel, X_set));
	if (N_thread > 1) cWorker::terminate();
	char S_label[64];
	snprintf(S_label, sizeof S_label, "matrix hash %016llx",
	         (unsigned long long)_hash(X_io->getImputedData(), X_io->N_variant, X_io->N_sample));
	X_state.SetLabel(S_label);
	X_state.counters["samples"]  = X_io->N_sample;
	X_state.counters["variants"] = X_io->N_variant;
}

void BM_imputeKinship(benchmark::State& X_state) { _run(X_state, data().X_io.get(), data().Ra_rows.data()); }
void BM_imputeKinshipExample(benchmark::State& X_state) {
	ExampleData& X = example();
	_run(X_state, X.X_io.get(), X.X_kin ? X.X_kin->getCorr() : nullptr);
}
BENCHMARK(BM_imputeKinship)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_imputeKinshipExample)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
