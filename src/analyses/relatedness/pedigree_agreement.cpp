// A relatedness against the pedigree on its parent-offspring pairs.
#include "analyses/relatedness/pedigree_agreement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analyses/relatedness/pedigree_kinship.h"
#include "dataset/dataset.h"
#include "frame/common.h"

namespace {

// The rows of the samples whose family (samples joined through parents and
// co-twins) holds no sample with one parent only; -1 for the others.
std::vector<int32_t> _rowsOfCompleteFamilies(const cIO* X_io, const std::vector<uint32_t>& Na_rowSample) {
	// The samples have to be entered before joinRelatives groups them, and root and rootOf are
	// read only after that, because the flags below are stored at a group's root.
	cPedigreeParts X_parts;
	for (uint32_t N_sample : Na_rowSample) X_parts.enter(X_io->Xa_sample[N_sample]);
	X_parts.joinRelatives();
	const std::vector<const SampleRecord*>& Xa = X_parts.records();
	// The flag belongs to the whole joined family: one member with exactly one parent present (the
	// two negated pointers differ) sets it at the root, and the loop below then leaves out each
	// row of that family, including those of members with both parents or none.
	std::vector<uint8_t>                    Ba_broken(Xa.size(), 0);
	for (size_t k = 0; k < Xa.size(); k++)
		if (!Xa[k]->Xp_father != !Xa[k]->Xp_mother) Ba_broken[X_parts.root((uint32_t)k)] = 1;
	// Indexed by the sample's position in the dataset, not by row, so samples outside Na_rowSample
	// keep -1 as well.
	std::vector<int32_t> Na_rowOf(X_io->N_sample, -1);
	for (uint32_t r = 0; r < Na_rowSample.size(); r++)
		if (!Ba_broken[X_parts.rootOf(X_io->Xa_sample[Na_rowSample[r]])]) Na_rowOf[Na_rowSample[r]] = (int32_t)r;
	return Na_rowOf;
}

// The tolerance is a share of b alone, so the order of the arguments matters: with a share of 0.2,
// a = 0.42 is near b = 0.5 (0.08 <= 0.1), but a = 0.5 is not near b = 0.42 (0.08 <= 0.084 holds,
// while 0.52 would fail). With b = 0 only equality passes.
bool _near(double a, double b, double R_share) { return std::fabs(a - b) <= R_share * std::fabs(b); }

} // namespace

// Median with the two middle values averaged for an even count, unlike the lower median of the
// array versions in pair_kernels.h. Ra must not be empty. It is taken by value because nth_element
// reorders it, and callers go on using their own vector. For {4, 1, 3, 2}, m = 2 and the selected
// element is 3; the largest of the two before it is 2, giving 2.5.
double medianOf(std::vector<double> Ra) {
	size_t m = Ra.size() / 2;
	std::nth_element(Ra.begin(), Ra.begin() + m, Ra.end());
	double R_upper = Ra[m];
	if (Ra.size() % 2) return R_upper;
	// nth_element leaves nothing greater than R_upper in front of position m, so the largest
	// element there is the lower of the two middle values.
	return 0.5 * (R_upper + *std::max_element(Ra.begin(), Ra.begin() + m));
}

// Gives the pedigree's expected diagonal and, for each parent-offspring pair with rows, its
// expected value both plain and after centring on the frequency rows. The centring needs the row
// sums of all families, so pairs are gathered first and R_centred is filled in a last pass.
PedigreeReference pedigreeReference(const cIO* X_io, const std::vector<uint32_t>& Na_rowSample,
                                    const std::vector<uint8_t>* Ba_frequencyRow) {
	PedigreeReference X;
	const uint32_t    n = (uint32_t)Na_rowSample.size();
	// Twice the kinship of a non-inbred sample with itself is 1; rows in families are overwritten
	// below.
	X.Ra_diagonal.assign(n, 1.0);
	// The rows whose mean the centring takes: all, or those flagged.
	uint32_t N_centre = n;
	// The flags must be 0 or 1: this counts entries equal to 1, while B_centre accepts any
	// non-zero entry, and the divisor N_centre has to match the rows that are summed.
	if (Ba_frequencyRow) N_centre = (uint32_t)std::count(Ba_frequencyRow->begin(), Ba_frequencyRow->end(), 1);
	// With no row flagged, the centring falls back to all rows. Clearing the pointer also sets
	// R_scale to 1 and keeps N_centre from being a zero divisor.
	if (!N_centre) N_centre = n, Ba_frequencyRow = nullptr;
	auto B_centre = [&](uint32_t r) { return !Ba_frequencyRow || (*Ba_frequencyRow)[r]; };
	// Sums over those rows of the rows of the pedigree's relatedness: a
	// sample of no family has its diagonal alone.
	std::vector<double> Ra_rowSum(n);
	// The starting value counts only the sample's own diagonal, and only when its row is among
	// those centred on. Family rows get their full sum below.
	for (uint32_t r = 0; r < n; r++) Ra_rowSum[r] = B_centre(r) ? 1.0 : 0.0;
	// Cells between families are 0 in the pedigree, so sums within one family are complete row
	// sums, and one kinship table at a time is enough.
	for (const FamilyPedigree& X_fam : datasetFamilies(X_io, _rowsOfCompleteFamilies(X_io, Na_rowSample), true)) {
		cKinshipTable       X_table(X_fam.X_ped, false);
		const PlainPedigree& P = X_fam.X_ped;
		// The family's samples with rows are its first individuals.
		const int32_t N_rows = (int32_t)X_fam.Na_row.size();
		// Here k is both the position in Na_row and the individual's index in the pedigree, which
		// holds only because the individuals with rows come first.
		for (int32_t k = 0; k < N_rows; k++) {
			X.Ra_diagonal[X_fam.Na_row[k]] = 2.0 * X_table.phi(k, k);
			double R_sum = 0.0;
			for (int32_t l = 0; l < N_rows; l++)
				if (B_centre((uint32_t)X_fam.Na_row[l])) R_sum += 2.0 * X_table.phi(k, l);
			Ra_rowSum[X_fam.Na_row[k]] = R_sum;
			// Pairs are entered from the child's side, so a pair is not repeated from the
			// parent's. A parent at or beyond N_rows has no row in the matrix and gives no pair.
			// The last field, R_centred, stays 0 until the mean is known.
			for (int32_t N_parent : {P.Na_father[k], P.Na_mother[k]})
				if (N_parent >= 0 && N_parent < N_rows)
					X.Xa_pair.push_back({(uint32_t)X_fam.Na_row[k], (uint32_t)X_fam.Na_row[N_parent],
					                     pedigreeValue(X_table, P, k, N_parent, false), 0.0});
		}
	}
	// Total over the centring rows and columns only. For two unrelated parents and their child,
	// all centred on, the row sums are 1.5, 1.5 and 2, the total is 5 and the mean 5/9.
	double R_total = 0.0;
	for (uint32_t r = 0; r < n; r++)
		if (B_centre(r)) R_total += Ra_rowSum[r];
	// For k unrelated, non-inbred flagged samples the total is k and the mean 1 / k, so two
	// founders give 0.5 and R_scale = 1 / (1 - 0.25) = 4/3.
	const double R_mean = n ? R_total / ((double)N_centre * N_centre) : 0.0;
	// The estimated variance of the frequencies' samples' genotypes falls
	// short by their own sampling variance (k / 2 of it).
	const double R_scale = Ba_frequencyRow ? 1.0 / (1.0 - 0.5 * R_mean) : 1.0;
	// Double centring: subtract both row means, add back the overall mean. In the trio centred on
	// all three, the child-parent value 0.5 becomes 0.5 - 2/3 - 1.5/3 + 5/9 = -0.11; centred on
	// the two founders it becomes 4/3 (0.5 - 0.5 - 0.5 + 0.5) = 0. An expected value can therefore
	// be zero or negative.
	for (ParentOffspringPair& X_pair : X.Xa_pair)
		X_pair.R_centred = R_scale * (X_pair.R_pedigree - Ra_rowSum[X_pair.N_child] / N_centre -
		                              Ra_rowSum[X_pair.N_parent] / N_centre + R_mean);
	return X;
}

// Turns the ratios of cells to pedigree values into a verdict and a cause. The tests run from
// gross to fine: far off returns at once, then noise is judged, and a small shift of scale may
// replace that verdict. A shift counts only if the median is away from both 1 (an uncentred
// matrix) and R_centred (a centred one).
PedigreeAgreement judgePedigreeAgreement(std::vector<double> Ra_ratio, double R_centred, double R_diagonalRatio,
                                         uint32_t n) {
	PedigreeAgreement X;
	X.R_centredRatio  = R_centred;
	X.N_pairs         = (uint32_t)Ra_ratio.size();
	X.N_samples       = n;
	X.R_diagonalRatio = R_diagonalRatio;
	// Without pairs the verdict and the statistics keep their initial values.
	if (Ra_ratio.empty()) return X;
	double R_sum = 0.0;
	for (double r : Ra_ratio) R_sum += r;
	X.R_mean   = R_sum / (double)Ra_ratio.size();
	X.R_median = medianOf(Ra_ratio);
	std::vector<double> Ra_dev;
	for (double r : Ra_ratio) Ra_dev.push_back(std::fabs(r - X.R_median));
	// The median absolute deviation times 1.4826 estimates the standard deviation of normal data
	// but hardly feels outliers: ratios 0.9, 1.0, 1.1 and 5 have median 1.05, deviations 0.15,
	// 0.05, 0.05 and 3.95, and a spread of 0.148.
	X.R_spread = 1.4826 * medianOf(Ra_dev);
	// The median's own noise over the pairs (its standard error is about
	// 1.25 s / sqrt(k)): a few noisy pairs are not far off by chance.
	const double R_noise = 3.0 * 1.2533 * X.R_spread / std::sqrt((double)X.N_pairs);
	// Both limits must be passed. Four pairs with spread 0.2 have R_noise = 3 * 1.2533 * 0.2 / 2 =
	// 0.376, so a median of 0.7 is not far from 1 whatever the relative limit. A single pair has
	// spread 0, hence no noise, and the relative limit alone decides.
	auto         B_far   = [&](double R_expected) {
        double R_off = std::fabs(X.R_median - R_expected);
        return R_off > R_PEDIGREE_FAR * R_expected && R_off > R_noise;
	};
	if (B_far(1.0) && B_far(R_centred)) {
		X.N_verdict       = PedigreeAgreement::FAR_OFF;
		// The order of the causes matters. A median near 0 is named first, then a spread too wide
		// for the median to stand for a scale: at m = 0.5 that is a spread above 0.25. Only after
		// these are the median and the diagonal compared as scale factors.
		const double m = X.R_median, d = R_diagonalRatio;
		if (std::fabs(m) <= R_PEDIGREE_FAR)
			X.N_cause = PedigreeAgreement::UNRELATED;
		else if (X.R_spread > 0.5 * std::fabs(m - 1.0))
			X.N_cause = PedigreeAgreement::SCATTERED;
		else if (_near(m, 0.5, R_PEDIGREE_FAR) && _near(d, 1.0, R_PEDIGREE_FAR))
			X.N_cause = PedigreeAgreement::KINSHIP_OFF_DIAGONAL;
		else if (_near(m, d, R_PEDIGREE_FAR))
			X.N_cause = m < 1.0 ? PedigreeAgreement::WHOLE_SHRUNK : PedigreeAgreement::WHOLE_GROWN;
		else
			X.N_cause = PedigreeAgreement::OFF_DIAGONAL_ONLY;
		return X;
	}
	// The load n s^2 grows with the sample count, so the same spread can pass in a small matrix
	// and not in a large one: s = 0.03 gives 0.09 at n = 100 and 0.9 at n = 1000. The minimum
	// number of pairs keeps a poorly estimated spread from deciding.
	X.B_noisy   = X.N_pairs >= N_PEDIGREE_SPREAD_PAIRS && (double)n * X.R_spread * X.R_spread > R_PEDIGREE_NOISE;
	X.N_verdict = X.B_noisy ? PedigreeAgreement::NOISY : PedigreeAgreement::AGREES;
	// A few per cent off, beyond the noise of the median: a scale of its own,
	// however widely the cells spread around it (their spread is measured
	// around that scale, and says nothing of the scale).  The diagonal at
	// the same factor (nearer to the cells' than to the pedigree's) is every
	// cell scaled alike, as a GRM of a subset is.
	const double R_gap = std::fabs(X.R_median - 1.0);
	auto         B_off = [&](double R_expected) {
        double R_d = std::fabs(X.R_median - R_expected);
        return R_d > R_PEDIGREE_OFF * R_expected && R_d > R_noise;
	};
	// OFF_SCALE replaces AGREES or NOISY, while B_noisy keeps its value. For a median of 0.9 the
	// gap is 0.1: a diagonal ratio of 0.93 lies within 0.05 of the median and means the whole
	// matrix shrank, whereas 0.98 means only the cells off the diagonal did.
	if (B_off(1.0) && B_off(R_centred)) {
		X.N_verdict = PedigreeAgreement::OFF_SCALE;
		if (std::fabs(R_diagonalRatio - X.R_median) <= 0.5 * R_gap)
			X.N_cause = X.R_median < 1.0 ? PedigreeAgreement::WHOLE_SHRUNK : PedigreeAgreement::WHOLE_GROWN;
		else
			X.N_cause = PedigreeAgreement::OFF_DIAGONAL_ONLY;
	}
	return X;
}

// Row and column r of R must belong to sample Na_rowSample[r], since the pairs and the diagonal of
// the reference are addressed by row.
PedigreeAgreement comparedWithPedigree(double** R, const cIO* X_io, const std::vector<uint32_t>& Na_rowSample,
                                       const std::vector<uint8_t>* Ba_frequencyRow) {
	const uint32_t      n     = (uint32_t)Na_rowSample.size();
	PedigreeReference   X_ref = pedigreeReference(X_io, Na_rowSample, Ba_frequencyRow);
	std::vector<double> Ra_ratio, Ra_centred;
	// Pairs with a pedigree value of 0 would divide by zero, so they are left out of both lists,
	// which stay of equal length.
	for (const ParentOffspringPair& X : X_ref.Xa_pair)
		if (X.R_pedigree > 0.0) {
			Ra_ratio.push_back(R[X.N_child][X.N_parent] / X.R_pedigree);
			Ra_centred.push_back(X.R_centred / X.R_pedigree);
		}
	double R_diag = 0.0;
	// The diagonal is compared cell by cell with 2 phi(i, i), so inbred samples do not count as a
	// larger scale; the ratios are then averaged over all rows, not just those in pairs.
	for (uint32_t i = 0; i < n; i++) R_diag += R[i][i] / X_ref.Ra_diagonal[i];
	// With no pair the value 1.0 is only a filler, as the judgement then returns before using it.
	double R_centred = Ra_centred.empty() ? 1.0 : medianOf(Ra_centred);
	PedigreeAgreement X = judgePedigreeAgreement(std::move(Ra_ratio), R_centred, n ? R_diag / n : 1.0, n);
	// N_frequencySamples is set only when the flags pick a proper subset. If none is flagged it
	// becomes 0, which the report words as centring on all samples, in line with the fallback in
	// pedigreeReference.
	if (Ba_frequencyRow) {
		const uint32_t N_flagged = (uint32_t)std::count(Ba_frequencyRow->begin(), Ba_frequencyRow->end(), 1);
		if (N_flagged < n) X.N_frequencySamples = N_flagged;
	}
	return X;
}

namespace {

// The causes that give cells so far off, as a sentence.
std::string _farOffCause(const PedigreeAgreement& X, bool B_empirical) {
	// For an empirical relatedness the recorded cause is not consulted: the scale is taken as
	// given and the pedigree is blamed.
	if (B_empirical)
		return "its scale is that of twice the kinship coefficient, so the pedigree is likely wrong: the parents of "
		       "the FAM file are not those of their samples' genotypes (sample IDs swapped or given to other "
		       "samples), and the founders' allele frequencies and --kinship rest on it";
	switch (X.N_cause) {
	case PedigreeAgreement::UNRELATED:
	case PedigreeAgreement::SCATTERED:
		return std::string(X.N_cause == PedigreeAgreement::UNRELATED
		                       ? "it takes parents and their children for unrelated samples"
		                       : "its cells of parents and children scatter far from any one scale") +
		       ", as the relatedness of other samples, rows in another order than the samples' (a matrix without "
		       "header is read in the dataset's order), the identity, an estimate from few variants (its sampling "
		       "noise), or parents in the FAM file that are not the samples' parents give: give the relatedness of "
		       "these samples with a header of their IIDs, estimated from more variants, mend the FAM file, or give "
		       "--indep to test the samples as unrelated";
	case PedigreeAgreement::KINSHIP_OFF_DIAGONAL:
		return "its cells off the diagonal are kinship coefficients (half of twice the kinship) while its diagonal is "
		       "1 + F, as a matrix of kinship coefficients whose diagonal was set to 1 is: give every cell off the "
		       "diagonal doubled";
	// The advice to divide by the median brings the typical cell back to the pedigree's value: at
	// a median of 0.8, a parent-offspring cell of 0.4 becomes 0.5. The remark on kinship
	// coefficients is added only when the median is near one half.
	case PedigreeAgreement::WHOLE_SHRUNK:
		return strFormat(
		    "every cell, its diagonal too, is about [%.3g] times the pedigree's: %sa GRM divides by the number of its "
		    "variants, and one made for a subset of its dataset's samples (plink1.9 --keep with --make-grm-bin) "
		    "counts the variants monomorphic in the subset, which add nothing to its cells; make it on the variants "
		    "polymorphic in its samples (plink1.9 --keep FILE --mac 1 --make-grm-bin), or, if the matrix was scaled, "
		    "give it divided by [%.3g]",
		    X.R_median,
		    _near(X.R_median, 0.5, R_PEDIGREE_FAR) ? "kinship coefficients are half of it (give twice them); " : "",
		    X.R_median);
	case PedigreeAgreement::WHOLE_GROWN:
		return strFormat("every cell, its diagonal too, is about [%.3g] times the pedigree's: the matrix is on a "
		                 "larger scale; give it divided by [%.3g]",
		                 X.R_median, X.R_median);
	default:
		return strFormat("its cells off the diagonal are on a scale of their own ([%.3g] times the pedigree's, its "
		                 "diagonal [%.3g] times): give them on the scale of twice the kinship coefficient",
		                 X.R_median, X.R_diagonalRatio);
	}
}

} // namespace

// B_empirical changes the outcome and not just the wording: far off, a matrix from elsewhere halts
// the run and an empirical one warns; slightly off scale, the first warns and the second gets the
// plain note.
void reportPedigreeAgreement(const std::string& S_what, const PedigreeAgreement& X, bool B_empirical) {
	const char* S_func = "comparedWithPedigree";
	if (X.N_verdict == PedigreeAgreement::NO_PAIRS) return;
	const std::string S_centred =
	    X.N_frequencySamples
	        ? strFormat("[%.4g] expected of a relatedness made, as this one is, from the allele frequencies of its "
	                    "[%u] founders alone, which centre it on them",
	                    X.R_centredRatio, X.N_frequencySamples)
	        : strFormat("[%.4g] for a relatedness centred on these samples' allele frequencies", X.R_centredRatio);
	// Built once, as the halt, the warnings and the note all quote the same figures.
	std::string S_found = strFormat(
	    "on the [%u] parent-offspring pairs of the FAM file its cells are [%.4g] times the pedigree's relatedness "
	    "(twice the kinship coefficient, 0.5 in an outbred pedigree) on average ([%.4g] at the median, spread "
	    "[%.3g]; %s), its diagonal [%.4g] times",
	    X.N_pairs, X.R_mean, X.R_median, X.R_spread, S_centred.c_str(), X.R_diagonalRatio);
	// A file on another scale would give wrong p-values: it is refused.  The
	// empirical relatedness is on the scale by its making; far off, it is
	// the pedigree that is wrong, and the relatedness that --makecor writes
	// is how such errors are found: the run goes on, told.
	if (X.N_verdict == PedigreeAgreement::FAR_OFF && !B_empirical)
		haltMsg(S_func, "%s is not on the scale of the pedigree: %s, more than %g%% off; %s", S_what.c_str(),
		        S_found.c_str(), 100.0 * R_PEDIGREE_FAR, _farOffCause(X, B_empirical).c_str());
	if (X.N_verdict == PedigreeAgreement::FAR_OFF) {
		LOGWARN(S_func, "%s does not follow the pedigree: %s, more than %g%% off; %s\n", S_what.c_str(),
		        S_found.c_str(), 100.0 * R_PEDIGREE_FAR, _farOffCause(X, B_empirical).c_str());
		return;
	}
	// A few per cent off the pedigree's scale: every family test takes the
	// relatedness as it is, and its p-values move with the scale.
	if (X.N_verdict == PedigreeAgreement::OFF_SCALE && !B_empirical) {
		LOGWARN(S_func,
		        "%s is off the scale of the pedigree: its cells are [%.3g] times the pedigree's (%s), more than "
		        "%g%% off; %s.  The gene-level tests take the relatedness as it is, and a relatedness off the "
		        "pedigree's scale moves their p-values (the share of small ones with it)\n",
		        S_what.c_str(), X.R_median, S_found.c_str(), 100.0 * R_PEDIGREE_OFF, _farOffCause(X, false).c_str());
		return;
	}
	// Reached by matrices that agree, by noisy ones, and by empirical ones that are slightly off
	// scale.
	LOGNOTE(S_func, "%s against the pedigree: %s\n", S_what.c_str(), S_found.c_str());
	// Tests the flag and not the verdict, because OFF_SCALE may have replaced NOISY.
	if (X.B_noisy)
		LOGWARN(S_func,
		        "%s carries much sampling noise: its cells of parent-offspring pairs spread by [%.3g] around the "
		        "pedigree's, and over its [%u] samples that noise makes the family tests anti-conservative (too many "
		        "small p-values); %s\n",
		        S_what.c_str(), X.R_spread, X.N_samples,
		        B_empirical ? "use --kinship (the pedigree's relatedness), or a --cormaf range that takes more common "
		                      "variants (an empirical relatedness needs tens of thousands of them)"
		                    : "use --kinship (the pedigree's relatedness), or a relatedness estimated from more "
		                      "variants");
}

void reportEstimatedCellNoise(const std::string& S_what, const EstimatedCellNoise& X) {
	const char* S_func = "reportEstimatedCellNoise";
	// Without measured pairs there is no standard deviation to report.
	if (!X.N_pairs) return;
	LOGNOTE(S_func,
	        "%s: its cells of pairs that the pedigree does not join, estimated from [%u] variants, carry a sampling "
	        "noise of standard deviation [%.3g] (measured between two halves of the variants on [%u] such pairs); "
	        "over its [%u] samples n s^2 = [%.3g]\n",
	        S_what.c_str(), X.N_variants, X.R_sd, X.N_pairs, X.N_samples, X.load());
	if (X.noisy())
		LOGWARN(S_func,
		        "%s carries much sampling noise: its cells of pairs that the pedigree does not join vary by [%.3g] "
		        "around their values, and over its [%u] samples (n s^2 = [%.3g], beyond %g: fewer than about 20 "
		        "common variants per sample) that noise makes the family tests anti-conservative (too many small "
		        "p-values); use --kinship (the pedigree's relatedness), or a --cormaf range that takes more common "
		        "variants (these cells rest on [%u])\n",
		        S_what.c_str(), X.R_sd, X.N_samples, X.load(), R_ESTIMATED_CELL_NOISE, X.N_variants);
}

// --- The noise of a relatedness file's cells -------------------------------------------

cPedigreeCells::cPedigreeCells(const cIO* X_io, const std::vector<uint32_t>& Na_rowSample) {
	const uint32_t n = (uint32_t)Na_rowSample.size();
	// -1 marks a row in no usable family, including rows of families dropped for a member with a
	// single parent.
	Na_family.assign(n, -1);
	Na_member.assign(n, -1);
	for (const FamilyPedigree& X_fam : datasetFamilies(X_io, _rowsOfCompleteFamilies(X_io, Na_rowSample))) {
		for (size_t k = 0; k < X_fam.Na_row.size(); k++) {
			// The table's index is the list's size before the table is added, so these assignments
			// must come before emplace_back.
			Na_family[X_fam.Na_row[k]] = (int32_t)Xa_table.size();
			Na_member[X_fam.Na_row[k]] = X_fam.Na_member[k];
		}
		Xa_table.emplace_back(X_fam.X_ped, false);
	}
}

// The pedigree's value for a cell, twice the kinship coefficient: 1 on the diagonal without a
// family, 0 between families, and for full siblings of unrelated, non-inbred parents 2 * 0.25 =
// 0.5.
double cPedigreeCells::value(uint32_t i, uint32_t j) const {
	if (i == j) return Na_family[i] < 0 ? 1.0 : 2.0 * Xa_table[Na_family[i]].phi(Na_member[i], Na_member[i]);
	// The test for a negative index is needed besides the comparison: two rows without family both
	// hold -1, would compare equal, and would index Xa_table with -1.
	if (Na_family[i] < 0 || Na_family[i] != Na_family[j]) return 0.0;
	return 2.0 * Xa_table[Na_family[i]].phi(Na_member[i], Na_member[j]);
}

// The larger of a term linear in the spread and one in n s^2, capped at 4n. For n = 1000 and s =
// 0.02 the second term is 4 * 1000 * 0.0004 = 1.6; at s = 1 it reaches the cap. A spread of 0
// gives a bound of 0.
double RelatednessNoise::bound(uint32_t n) const {
	return std::min(4.0 * n, std::max(R_NOISE_SPREADS * R_spread, 4.0 * n * R_spread * R_spread));
}

namespace {

// Sample standard deviation around the list's own mean, so an offset shared by all deviations does
// not count as noise. Fewer than two values give 0, which also avoids dividing by zero.
double _spread(const std::vector<double>& Ra) {
	if (Ra.size() < 2) return 0.0;
	double R_mean = 0.0, R_ss = 0.0;
	for (double R : Ra) R_mean += R;
	R_mean /= (double)Ra.size();
	for (double R : Ra) R_ss += (R - R_mean) * (R - R_mean);
	return std::sqrt(R_ss / (double)(Ra.size() - 1));
}

} // namespace

// The groups keep separate means, so a different offset within and between families does not
// inflate the spread. Taking the larger lets a group with fewer than two pairs, whose spread is 0,
// drop out.
RelatednessNoise relatednessNoise(const std::vector<double>& Ra_within, const std::vector<double>& Ra_between) {
	RelatednessNoise X;
	X.N_pairs  = (uint32_t)(Ra_within.size() + Ra_between.size());
	X.R_spread = std::max(_spread(Ra_within), _spread(Ra_between));
	return X;
}

namespace {

// The deviations of the cells from the pedigree's values on the pairs
// relatednessNoise measures; X_cell(i, j) is cell (i, j), X_rounding(i, j)
// how far rounding can move it.
template <typename CELL, typename ROUNDING>
RelatednessNoise _noiseOfCells(uint32_t n, const cPedigreeCells& X_pedigree, CELL X_cell, ROUNDING X_rounding) {
	// Number of cells below the diagonal. Subtracting (n > 0) keeps n = 0 from wrapping around,
	// and the cast makes the product 64-bit.
	const uint64_t      N_all  = (uint64_t)n * (n - (n > 0)) / 2;
	// Rounded up so that at most N_NOISE_PAIRS pairs are visited: 10 pairs under a limit of 4 give
	// a step of (10 + 3) / 4 = 3 and visit pairs 0, 3, 6 and 9. The choice is fixed, so repeated
	// runs measure the same pairs.
	const uint64_t      N_step = N_all > N_NOISE_PAIRS ? (N_all + N_NOISE_PAIRS - 1) / N_NOISE_PAIRS : 1;
	std::vector<double> Ra_within, Ra_between;
	double              R_rounding = 0.0;
	uint64_t            N_pair = 0, N_beyond = 0;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < i; j++, N_pair++) {
			// The pair counter advances in the loop header, so skipped pairs still count towards
			// the step. Testing before X_cell is called spares computing cells that are not
			// sampled.
			if (N_pair % N_step) continue;
			const double R_ij = X_cell(i, j);
			// The cells to judge are no part of the noise they are judged by.
			if (std::fabs(R_ij) > 2.0 * std::sqrt(X_cell(i, i) * X_cell(j, j))) continue;
			const double R_pedigree = X_pedigree.value(i, j);
			// As in value(), two rows without family share the index -1 and must not pass for
			// relatives.
			const bool   B_one      = X_pedigree.family(i) >= 0 && X_pedigree.family(i) == X_pedigree.family(j);
			(B_one ? Ra_within : Ra_between).push_back(R_ij - R_pedigree);
			// The caller's bound plus a few units of double rounding on both values: for 0.5
			// against 0.5 the added part is about 8.9e-16. A deviation within this sum counts as
			// rounding and does not enter N_beyond.
			const double R_pairRounding =
			    X_rounding(i, j) + 4.0 * std::numeric_limits<double>::epsilon() * (std::fabs(R_ij) + std::fabs(R_pedigree));
			R_rounding = std::max(R_rounding, R_pairRounding);
			N_beyond += std::fabs(R_ij - R_pedigree) > R_pairRounding;
		}
	// This builds a fresh result from the deviations, so the rounding fields have to be set after
	// it.
	RelatednessNoise X = relatednessNoise(Ra_within, Ra_between);
	X.R_rounding       = R_rounding;
	X.N_beyond         = (uint32_t)N_beyond;
	return X;
}

} // namespace

// Cells stored as doubles carry no rounding bound of their own, so only the epsilon term in
// _noiseOfCells applies. Rows of R and of X_pedigree must be in the same order.
RelatednessNoise relatednessNoise(const double* const* R, uint32_t n, const cPedigreeCells& X_pedigree) {
	return _noiseOfCells(
	    n, X_pedigree, [R](uint32_t i, uint32_t j) { return R[i][j]; }, [](uint32_t, uint32_t) { return 0.0; });
}

// The same measurement for a matrix held as an operator: cells are asked for one at a time through
// cellAt, and the bound on each cell's rounding comes from X_rounding. The operator's N_n must
// match the rows X_pedigree was built from.
RelatednessNoise relatednessNoise(const SymmetricOperator& X_phi, const cPedigreeCells& X_pedigree,
                                  const OperatorRounding& X_rounding) {
	return _noiseOfCells(
	    X_phi.N_n, X_pedigree, [&X_phi](uint32_t i, uint32_t j) { return X_phi.cellAt(i, j); },
	    [&](uint32_t i, uint32_t j) { return X_rounding.cell(X_phi, i, j); });
}
