// Reference tails of gene kernels (tests/data/stat/make_kernel_tail_fixtures.R):
// eigenvalue sets of simulated genes and statistics whose upper tails run
// from 0.5 to 1e-100, each with its independent tail.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "stat_fixture.h"

struct KernelTailCase {
	std::string         S_kernel;
	std::vector<double> Ra_lambda;
	double              R_x, R_p;
	std::string         S_reference;
};

inline std::vector<KernelTailCase> kernelTailCases() {
	std::map<std::string, std::vector<double>> X_spectra;
	for (const auto& r : loadStatFixture("kernel_tail_spectra.tsv")) X_spectra[r.str("kernel")] = r.list("eigenvalues");
	std::vector<KernelTailCase> Xa;
	for (const auto& r : loadStatFixture("kernel_tail_cases.tsv"))
		Xa.push_back({r.str("kernel"), X_spectra.at(r.str("kernel")), r.num("x"), r.num("p"), r.str("reference")});
	return Xa;
}

// The accuracy a reported tail must keep: 1% down to 1e-12, 5% below.
inline double kernelTailTolerance(double R_p) { return R_p >= 1e-12 ? 0.01 : 0.05; }
