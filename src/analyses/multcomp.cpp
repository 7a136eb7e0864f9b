#include "analyses/multcomp.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "dataset/dataset.h"
#include "frame/common.h"
#include "frame/exporter.h"
#include "frame/result.h"
#include "stat/multtest.h"

namespace {

const char* const S_FUNC = "multcomp";

void logLambda(const MultipleTestCorrection& X_corr, const MultipleTestTableSettings& X_set) {
	const char* S_source = std::isnan(X_set.R_userLambda) ? "Computed from median of chi-squared statistics"
	                                                      : "Given by the caller";
	logPrint(1, S_FUNC, "Genomic control 'lambda' is [%g] (%s)\n", X_corr.R_lambda, S_source);
	logPrint(1, S_FUNC, "Mean chi-squared statistic is %g\n", X_corr.R_meanStat);
	logPrint(1, S_FUNC, "Correcting for %d tests\n", (int)X_corr.Xa_test.size());
}

void writeTable(cIO* X_io, const MultipleTestCorrection& X_corr, const char* S_ext,
                const MultipleTestTableSettings& X_set) {
	static const char* const Sa_pval[] = {"P_ORIG",    "GC",        "P_BON",   "P_HOLM",
	                                      "P_SIDAKSS", "P_SIDAKSD", "P_FDRBH", "P_FDRBY"};
	std::vector<std::string> Sa_names(Sa_pval, Sa_pval + 8);
	if (X_set.B_annot) Sa_names.insert(Sa_names.begin(), "ANNOT");
	cTableExporter X_table(S_ext, Sa_names, X_set.B_annot ? "srrrrrrrr" : "rrrrrrrr", nullptr, true);
	LOGOUTPUT(S_FUNC, "Multiple-test corrected p-values are exported to [%s.%s]\n",
	          outputSettings().S_prefix.c_str(), S_ext);
	for (const CorrectedTest& X : X_corr.Xa_test) {
		const VariantRecord& X_vrt = X_io->Xa_vrt[X.N_idx];
		TableVariant         X_var = tableVariant(X_vrt);
		if (X_set.B_annot)
			X_table.writeVariant(X_var, exportText(X_vrt.S_annot), X.R_pOrig, X.R_gc, X.R_bonferroni, X.R_holm,
			                     X.R_sidakSS, X.R_sidakSD, X.R_fdrBH, X.R_fdrBY);
		else
			X_table.writeVariant(X_var, X.R_pOrig, X.R_gc, X.R_bonferroni, X.R_holm, X.R_sidakSS, X.R_sidakSD,
			                     X.R_fdrBH, X.R_fdrBY);
	}
}

// The records of the valid tests, halting with the byte count when the
// system refuses them (the containers would otherwise abort without a word).
MultipleTestCorrection corrections(const double* Ra_stat, uint32_t N_stat, const MultipleTestTableSettings& X_set) {
	try {
		return correctMultipleTests(Ra_stat, N_stat, X_set.R_userLambda, X_set.B_gcFirst);
	} catch (const std::bad_alloc&) {
		halt(S_FUNC, FAIL_MEMALLOC_W_SYSMSG, (long long)N_stat * (long long)sizeof(CorrectedTest), __FILE__, __LINE__,
		     strerror(ENOMEM));
	}
}

} // namespace

void multcomp(cIO* X_io, const double* Ra_stat, uint32_t N_stat, const char* S_ext,
              const MultipleTestTableSettings& X_set) {
	if (!X_io->N_variant) return;
	if (N_stat != X_io->N_variant) haltMsg(S_FUNC, "SYSERR: Internal problem in multiple comparison routine");
	logPrint(1, S_FUNC, "Computing corrected significance values (fdr, Sidak, etc)\n");
	MultipleTestCorrection X_corr = corrections(Ra_stat, N_stat, X_set);
	if (X_corr.Xa_test.empty()) {
		logPrint(1, S_FUNC, "Zero valid tests computed -- no adjusted values calculated\n");
		return;
	}
	logLambda(X_corr, X_set);
	writeTable(X_io, X_corr, S_ext, X_set);
}

void multcomp(cIO* X_io, const std::vector<double>& Ra_stat, const char* S_ext,
              const MultipleTestTableSettings& X_set) {
	multcomp(X_io, Ra_stat.data(), (uint32_t)Ra_stat.size(), S_ext, X_set);
}
