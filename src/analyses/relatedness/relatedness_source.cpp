#include "analyses/relatedness/relatedness_source.h"

#include <algorithm>
#include <cmath>

#include "dataset/dataset.h"
#include "frame/common.h"
#include "frame/exporter.h"
#include "frame/option.h"

double cRelatednessSource::negligibleEigenvalue() {
	if (const FamilyBlockMatrix* Xp_blocks = familyBlocks()) return 1e-9 * Xp_blocks->largestDiagonal();
	double** R = getCorr();
	double   R_max = 0.0;
	for (uint32_t i = 0; R && i < X_io->N_sample; i++) R_max = std::max(R_max, std::fabs(R[i][i]));
	return 1e-9 * R_max;
}

IndefiniteShape indefiniteShape(uint32_t N_negative, uint32_t N_order, const std::vector<uint32_t>& Na_sample,
                                const std::vector<double>& Ra_u) {
	IndefiniteShape X;
	X.N_negative = N_negative;
	X.N_order    = N_order;
	double R_sum = 0.0, R_sq = 0.0, R_fourth = 0.0;
	for (double u : Ra_u) {
		R_sum += u;
		R_sq += u * u;
		R_fourth += u * u * u * u;
	}
	if (Ra_u.empty() || !N_order || !(R_sq > 0.0)) return X;
	X.Na_sample  = Na_sample;
	X.Ra_u       = Ra_u;
	X.R_constant = R_sum * R_sum / (N_order * R_sq);
	X.R_samples  = R_sq * R_sq / R_fourth;
	std::vector<uint32_t> Na_k(Ra_u.size());
	for (uint32_t k = 0; k < Na_k.size(); k++) Na_k[k] = k;
	const size_t N_top = std::min<size_t>(3, Na_k.size());
	std::partial_sort(Na_k.begin(), Na_k.begin() + N_top, Na_k.end(),
	                  [&](uint32_t a, uint32_t b) { return std::fabs(Ra_u[a]) > std::fabs(Ra_u[b]); });
	for (size_t t = 0; t < N_top; t++) {
		X.Na_top.push_back(Na_sample[Na_k[t]]);
		X.R_topShare += Ra_u[Na_k[t]] * Ra_u[Na_k[t]] / R_sq;
	}
	X.N_cause = N_negative > N_INDEFINITE_FEW_VALUES          ? IndefiniteShape::NOISE
	            : X.R_constant >= R_INDEFINITE_CONSTANT      ? IndefiniteShape::ALONG_CONSTANT
	            : X.R_samples <= (double)N_INDEFINITE_FEW    ? IndefiniteShape::FEW_SAMPLES
	                                                         : IndefiniteShape::NOISE;
	return X;
}

std::string cRelatednessSource::topSamples(const IndefiniteShape& X) const {
	std::string S;
	for (size_t t = 0; t < X.Na_top.size(); t++) {
		const SampleRecord* Xp = X_io->Xa_sample[X.Na_top[t]];
		S += (t ? (t + 1 == X.Na_top.size() ? " and " : ", ") : "") + ("[" + Xp->S_FID + "::" + Xp->S_IID + "]");
	}
	return S + strFormat(" hold [%.3g] of its eigenvector", X.R_topShare);
}

void cRelatednessSource::reportIndefinite(const char* S_func, uint32_t N_negative, double R_smallest, uint32_t N_order,
                                          const std::vector<uint32_t>& Na_sample, const std::vector<double>& Ra_u) {
	if (B_indefiniteReported || !N_negative || !(R_smallest < -negligibleEigenvalue())) return;
	B_indefiniteReported = true;
	// What each step does with it: the null model's eigenvalues are those
	// of the decomposition with the negative ones set to 0; the gene-level
	// tests and --freq blue take the matrix and its (generalized) inverse,
	// which divides by each negative eigenvalue as it is.
	LOGWARN(S_func,
	        "%s is not positive semi-definite: %d negative eigenvalues, the smallest %g. The null model sets them to 0 "
	        "(it takes the positive semi-definite part of the matrix); the gene-level tests and --freq blue take the "
	        "matrix as it is, and its inverse divides by each negative eigenvalue as it is, so their results may be "
	        "unreliable.  %s\n",
	        describe().c_str(), (int)N_negative, R_smallest,
	        indefiniteRemedy(indefiniteShape(N_negative, N_order, Na_sample, Ra_u)).c_str());
}

void cRelatednessSource::reportGeneralizedInverse(const char* S_func, uint32_t N_negative, uint32_t N_zero,
                                                  double R_smallest) {
	std::string S_note;
	if (N_negative)
		S_note = strFormat("Sample relatedness matrix is not positive definite: %d negative eigenvalues, the smallest "
		                   "%g; the generalized inverse is used\n",
		                   (int)N_negative, R_smallest);
	else if (N_zero)
		S_note = "Sample relatedness matrix is singular, its generalized inverse is used\n";
	// The same matrix inverted by a later step (the gene-level tests after
	// --freq blue) gives the same NOTE; a subset of other eigenvalues, its own.
	if (S_note.empty() || std::find(Sa_inverseNoted.begin(), Sa_inverseNoted.end(), S_note) != Sa_inverseNoted.end())
		return;
	Sa_inverseNoted.push_back(S_note);
	LOGNOTE(S_func, "%s", S_note.c_str());
}

namespace {

// The mean diagonal of twice the kinship lies from 1 (no sample inbred) to 2
// (every sample fully inbred, as inbred lines are).  An estimate of it has
// room for sampling noise and rounding beyond 2: a GRM of inbred lines has a
// mean diagonal of 2 give or take its last digit.  Below 0.75 a matrix is on
// another scale.
const double R_SCALE_LOW = 0.75, R_SCALE_HIGH = 2.3;
// A mean diagonal this large is a count, not a relatedness.
const double R_SCALE_SUMS = 10.0;

// What a relatedness with this mean diagonal most likely is: only the causes
// that give such a value.
const char* _likelyScale(double R_meanDiagonal) {
	if (R_meanDiagonal >= R_SCALE_SUMS)
		return "a matrix of sums over variants, not divided by their number, has about that number on its "
		       "diagonal: give it divided so that its diagonal is near 1";
	if (R_meanDiagonal > R_SCALE_HIGH)
		return "the matrix is on a larger scale: give it divided so that its diagonal is 1 + F";
	if (R_meanDiagonal >= R_SCALE_LOW / 2)
		return "a matrix of kinship coefficients has 0.5 on its diagonal: give twice it; a GRM made for a subset of "
		       "its dataset's samples counts the variants monomorphic in the subset, which shrink every cell: make it "
		       "on the variants polymorphic in its samples (plink1.9 --keep FILE --mac 1 --make-grm-bin)";
	return "give it multiplied so that its diagonal is 1 + F";
}

} // namespace

void checkRelatednessScale(const std::string& S_what, double R_meanDiagonal) {
	if (R_meanDiagonal >= R_SCALE_LOW && R_meanDiagonal <= R_SCALE_HIGH) return;
	haltMsg("checkRelatednessScale",
	        "%s has a mean diagonal of [%g], far from 1: a relatedness is taken as twice the kinship coefficient, "
	        "with 1 + F on the diagonal (1 for a sample that is not inbred, 2 for a fully inbred one), and is "
	        "refused below %g or above %g (2 with room for sampling noise and rounding); %s",
	        S_what.c_str(), R_meanDiagonal, R_SCALE_LOW, R_SCALE_HIGH, _likelyScale(R_meanDiagonal));
}

void reportEigenCache(const char* S_func, const EigenCacheUse& X_use) {
	const char* S_pre = X_use.S_prefix.c_str();
	// A cache that --ev names and that is not used is a WARNING: the run
	// takes longer than asked, and the prefix may be misspelt.  A file at
	// the output prefix's cache name under --makeev is replaced: a NOTE.
	auto X_notUsed = [&](const std::string& S_why) {
		const char* S_then = X_use.B_named ? "" : "; --makeev writes the cache of this run in its place";
		if (X_use.B_named)
			LOGWARN(S_func, "Cached eigendecomposition [%s.eigen.vect] and [%s.eigen.val] %s%s\n", S_pre, S_pre,
			        S_why.c_str(), S_then);
		else
			LOGNOTE(S_func, "Cached eigendecomposition [%s.eigen.vect] and [%s.eigen.val] %s%s\n", S_pre, S_pre,
			        S_why.c_str(), S_then);
	};
	switch (X_use.N_state) {
	case EigenCacheUse::NO_CACHE: return;
	case EigenCacheUse::MISSING:
		X_notUsed(strFormat("cannot be used: %s %s not there (a misspelt --ev prefix, or a run stopped while it wrote "
		                    "the pair); the relatedness is decomposed anew",
		                    X_use.S_missing.c_str(), X_use.S_missing.find(" and ") == std::string::npos ? "is" : "are"));
		return;
	case EigenCacheUse::LOADED:
		// The X-chromosome form of --x doubles diagonals of one sex: its scale
		// is not that of the check.  (Under --x2 the run's relatedness is the
		// autosomes'.)
		if (!OPT.B_x)
			checkRelatednessScale(
			    strFormat("Cached eigendecomposition [%s.eigen.vect] and [%s.eigen.val]", S_pre, S_pre),
			    X_use.R_meanValue);
		logPrint(1, S_func, "Cached eigendecomposition [%s.eigen.vect] and [%s.eigen.val] loaded\n", S_pre, S_pre);
		if (X_use.B_reused)
			LOGWARN(S_func,
			        "--makeev reuses the existing eigendecomposition [%s.eigen.vect] and [%s.eigen.val]; they are not "
			        "recomputed\n",
			        S_pre, S_pre);
		return;
	case EigenCacheUse::OTHER_SIZE:
		X_notUsed(strFormat("holds [%u x %u] values for [%u] samples: it is stale and not used", X_use.N_rows,
		                    X_use.N_cols, X_use.N_order));
		return;
	case EigenCacheUse::STALE:
		X_notUsed(strFormat("does not reproduce the relatedness of the [%u] samples: it is stale and not used",
		                    X_use.N_order));
		return;
	case EigenCacheUse::UNREADABLE:
		X_notUsed("cannot be read: " + X_use.S_why + ".  It is not used");
		return;
	case EigenCacheUse::NO_RECORD:
		X_notUsed("holds no record of the relatedness it decomposes (a cache of an earlier version, or files that "
		          "--makeev did not write): it cannot be matched to this run's relatedness and is not used");
		return;
	}
}

cExporter* openRelatednessFile(const char* S_ext, const char* S_what, bool B_binary) {
	cExporter* X_out = createExporter(S_ext, false, B_binary);
	LOGOUTPUT("_export", "%s is exported to [%s]\n", S_what, X_out->getPath());
	return X_out;
}
