// The FQLS adjustment of a dichotomous trait (see fqls.h).
#include "analyses/genetest/fqls.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "dataset/dataset.h"
#include "frame/common.h"
#include "stat/specfunc.h"

namespace {


// The liability threshold: a standard normal exceeds it with probability K.
double _threshold(const FqlsModel& X_model) { return qnorm(X_model.Ra_prevalence[0], 0.0, 1.0, 0, 0); }

// The relatedness of samples a and b; unrelated samples without a matrix.
double _rel(const FqlsModel& X_model, uint32_t a, uint32_t b) {
	if (X_model.Ra_rel) return X_model.Ra_rel[a][b];
	return a == b ? 1.0 : 0.0;
}

// Covariance of the liabilities of a and b: h2 R_ab, plus 1 - h2 on the
// diagonal (liability variance 1, of which h2 is genetic).
double _liabilityCov(const FqlsModel& X_model, uint32_t a, uint32_t b) {
	double R_c = X_model.R_h2 * _rel(X_model, a, b);
	return a == b ? R_c + 1.0 - X_model.R_h2 : R_c;
}

// The 1 - h2 term follows sample identity, not position, so a sample present in both lists gets
// its full variance wherever it stands, and a block between disjoint lists holds h2 R_ab only.
RealMatrix _liabilityCov(const FqlsModel& X_model, const std::vector<uint32_t>& Na_row,
                         const std::vector<uint32_t>& Na_col) {
	RealMatrix X(Na_row.size(), Na_col.size());
	for (uint32_t i = 0; i < X.N_row; i++)
		for (uint32_t j = 0; j < X.N_col; j++) X.at(i, j) = _liabilityCov(X_model, Na_row[i], Na_col[j]);
	return X;
}

// Halts instead of returning a failure, so callers use the inverse unchecked; S_func and S_fid
// serve the message alone. With h2 = 1 and two samples of relatedness 1 the matrix is all ones,
// which has no inverse.
RealMatrix _invertCov(const RealMatrix& X_sigma, const char* S_func, const std::string& S_fid) {
	RealMatrix X_inv;
	if (!choleskyInverse(X_sigma, X_inv))
		haltMsg(S_func, "Liability covariance of family [%s] is not positive definite (heritability too close to 1 "
		        "for its relatedness)", S_fid.c_str());
	return X_inv;
}

// The prevalence of a sample: the only one, or the one of its sex.
double _prevalenceOf(const FqlsModel& X_model, int8_t N_sex) {
	// With a single prevalence the sex is not looked at, so a sample of unknown sex passes; with
	// two, sex 1 reads the first value and sex 2 the second.
	if (X_model.Ra_prevalence.size() == 1) return X_model.Ra_prevalence[0];
	if (N_sex != 1 && N_sex != 2) haltMsg("_buildFamI", "Invalid sex value[%d] for two-prevalence", (int)N_sex);
	return X_model.Ra_prevalence[N_sex - 1];
}

// Mean of a standard normal truncated at A by the status: below A for a
// control, above for a case.
double _truncatedMean(double R_y, double R_a) {
	// The density at A over the probability of the side kept, negative for a control. At A = 0
	// this is 0.399 / 0.5, so -0.798 for a control and 0.798 for a case. The status must be
	// exactly 0 or 1: callers drop missing phenotypes first.
	if (R_y == 0.0) return -dnorm(R_a, 0.0, 1.0, 0) / pnorm(R_a, 0.0, 1.0, 1, 0);
	if (R_y == 1.0) return dnorm(R_a, 0.0, 1.0, 0) / pnorm(R_a, 0.0, 1.0, 0, 0);
	haltMsg("_getProbandStat", "SYSERR: Continuous phenotype cannot be handled with this method");
}

// S^-1 - S^-1 V S^-1: what the relatives' statuses take from the variance.
RealMatrix _explained(const RealMatrix& X_sInv, const RealMatrix& X_v) {
	// C Q C' with this Q is what the conditioning subtracts from a prior variance. If the statuses
	// told nothing, V would equal S and Q would be 0; if they fixed the liabilities, V would be 0
	// and Q would be S^-1, the usual normal conditioning.
	RealMatrix X_q = matMul(matMul(X_sInv, X_v), X_sInv);
	for (size_t i = 0; i < X_q.Ra_val.size(); i++) X_q.Ra_val[i] = X_sInv.Ra_val[i] - X_q.Ra_val[i];
	return X_q;
}

// P(liability > t) for a normal of mean m and variance v.
double _affectedProb(double R_t, double R_m, double R_v) { return pnorm((R_t - R_m) / std::sqrt(R_v), 0.0, 1.0, 0, 0); }

} // namespace

// --- base values ------------------------------------------------------------------------------

std::vector<double> genAdjPheno(const FqlsSamples& X_samp, const std::vector<double>* Ra_modelFit,
                                const std::vector<double>& Ra_prevalence, std::vector<double>* Rp_second) {
	const char*  S_FUNC = "genAdjPheno";
	const size_t N      = X_samp.Ra_y.size();
	const size_t N_prev = Ra_prevalence.size();
	if (N_prev > 2)
		haltMsg(S_FUNC, "[%d] prevalence values given: the adjustment takes one, or two (males, then females)",
		        (int)N_prev);
	std::vector<double> Ra_w(N, 0.0);
	if (Rp_second) Rp_second->assign(N, 0.0);
	// Without a prevalence the base value is the residual from the model fit, and a missing
	// phenotype counts as 0 in both outputs.
	if (!N_prev) {
		if (!Ra_modelFit) haltMsg(S_FUNC, "SYSERR: No appropriate object found for adjusting phenotype");
		for (size_t i = 0; i < N; i++) {
			Ra_w[i] = isMissingValue(X_samp.Ra_y[i]) ? 0.0 : X_samp.Ra_y[i] - (*Ra_modelFit)[i];
			if (Rp_second) (*Rp_second)[i] = Ra_w[i];
		}
		return Ra_w;
	}
	for (size_t i = 0; i < N; i++) {
		double R_y = X_samp.Ra_y[i];
		// The sex is read only where its prevalence is needed.
		bool B_needK = (R_y != 0.0 && R_y != 1.0) || (R_y == 0.0 && Rp_second);
		double R_k   = Ra_prevalence[0];
		if (B_needK && N_prev == 2) {
			int8_t N_sex = X_samp.Na_sex[i];
			if (N_sex != 1 && N_sex != 2) haltMsg(S_FUNC, "Missing sex found, two-prevalence assignment");
			R_k = Ra_prevalence[N_sex - 1];
		}
		// A value that is neither 0 nor 1, a missing one included, takes the prevalence as its
		// base value, and its second value stays at the 0 assigned above.
		if (R_y == 0.0) {
			Ra_w[i] = 0.0;
			// For K = 0.1 a control gets -0.111, so that K cases of value 1 and 1 - K controls
			// balance to 0 in expectation.
			if (Rp_second) (*Rp_second)[i] = -R_k / (1.0 - R_k);
		} else if (R_y == 1.0) {
			Ra_w[i] = 1.0;
			if (Rp_second) (*Rp_second)[i] = 1.0;
		} else
			Ra_w[i] = R_k;
	}
	return Ra_w;
}

// --- family walk ------------------------------------------------------------------------------

namespace {

// Ordering by IID instead of by pointer makes the walk, and so the order of the family's matrices,
// the same from run to run. Two records with one IID would count as one within a generation.
struct ByIID {
	bool operator()(const SampleRecord* a, const SampleRecord* b) const { return a->S_IID < b->S_IID; }
};

} // namespace

// Goes down from the founders one generation at a time and returns dataset indices, by generation
// and then by IID.
std::vector<uint32_t> fqlsFamilyWalk(const FamilyRecord& X_fam, bool B_probandsOnly) {
	std::vector<uint32_t>          Na_out;
	std::set<const SampleRecord*>  Xs_visited;
	std::set<SampleRecord*, ByIID> Xs_gen(X_fam.Xa_founder.begin(), X_fam.Xa_founder.end());
	while (!Xs_gen.empty()) {
		std::set<SampleRecord*, ByIID> Xs_next;
		for (SampleRecord* X_s : Xs_gen) {
			// A child can be queued for the next generation while it still waits in the current
			// one, as when a founder's child is itself listed as a founder. This check keeps it
			// from being returned twice.
			if (!Xs_visited.insert(X_s).second) continue;
			// A sample without a dataset index, or a non-proband when only probands are wanted, is
			// left out of the result, but its children are still followed.
			if (X_s->N_idx != -1 && (!B_probandsOnly || X_s->B_proband)) Na_out.push_back((uint32_t)X_s->N_idx);
			for (SampleRecord* X_c : X_s->Xa_child)
				if (!Xs_visited.count(X_c)) Xs_next.insert(X_c);
		}
		Xs_gen = std::move(Xs_next);
	}
	return Na_out;
}

// --- the relatives' truncated liabilities -----------------------------------------------------

ProbandStat getProbandStat(const std::vector<uint32_t>& Na_member, const FqlsSamples& X_samp,
                           const FqlsModel& X_model) {
	const uint32_t m   = (uint32_t)Na_member.size();
	const double   R_t = _threshold(X_model);
	ProbandStat    X;
	// The liability has variance 1 here, so the truncated normal's moments apply without a factor.
	// The variance 1 - mu^2 + t mu holds for both statuses, since mu carries the sign of the side:
	// at t = 0 it is 1 - 0.637 = 0.363.
	if (m == 1) {
		double R_mu = _truncatedMean(X_samp.Ra_y[Na_member[0]], R_t);
		X.Ra_mean   = {R_mu};
		X.X_cov     = RealMatrix(1, 1, 1.0 - R_mu * R_mu + R_t * R_mu);
		return X;
	}
	// Sigma = Lc Lc'; the liabilities are Lc z with independent standard z,
	// each z_i truncated at A_i = t (Lc^-1 1)_i.
	RealMatrix X_lc;
	if (!choleskyFactor(_liabilityCov(X_model, Na_member, Na_member), X_lc))
		haltMsg("_getProbandStat", "Liability covariance of [%d] relatives is not positive definite", (int)m);
	std::vector<double> Ra_a(m), Ra_mu(m), Ra_d(m);
	for (uint32_t i = 0; i < m; i++) {
		// The solution must stay unscaled until it is complete, because later rows read earlier
		// entries; t is multiplied in by the next loop. For two samples with covariance 0.5, Lc
		// has rows (1, 0) and (0.5, 0.866), so x = (1, 0.577) and the second cut lies at 0.577 t.
		double R_s = 1.0; // forward substitution of Lc x = 1
		for (uint32_t j = 0; j < i; j++) R_s -= X_lc.at(i, j) * Ra_a[j];
		Ra_a[i] = R_s / X_lc.at(i, i);
	}
	for (uint32_t i = 0; i < m; i++) {
		Ra_a[i] *= R_t;
		Ra_mu[i] = _truncatedMean(X_samp.Ra_y[Na_member[i]], Ra_a[i]);
		Ra_d[i]  = 1.0 - Ra_mu[i] * Ra_mu[i] + Ra_mu[i] * Ra_a[i];
	}
	X.Ra_mean.assign(m, 0.0);
	X.X_cov = RealMatrix(m, m);
	// Back from z to liabilities: mean Lc mu and covariance Lc D Lc', D diagonal. Lc is lower
	// triangular, so the sums stop at the smaller index, and only half the covariance is computed
	// before mirroring.
	for (uint32_t i = 0; i < m; i++) {
		for (uint32_t k = 0; k <= i; k++) X.Ra_mean[i] += X_lc.at(i, k) * Ra_mu[k];
		for (uint32_t j = 0; j <= i; j++) {
			double R_s = 0.0;
			for (uint32_t k = 0; k <= j; k++) R_s += X_lc.at(i, k) * Ra_d[k] * X_lc.at(j, k);
			X.X_cov.at(i, j) = X.X_cov.at(j, i) = R_s;
		}
	}
	return X;
}

// --- FQLS-I -----------------------------------------------------------------------------------

void buildFamI(const std::string& S_fid, const std::vector<uint32_t>& Na_member, const std::vector<double>& Ra_w,
               const FqlsSamples& X_samp, const FqlsModel& X_model, std::vector<double>& Ra_out) {
	const double R_t = _threshold(X_model);
	// Used where no relative's status can be conditioned on: the expected value is then the plain
	// prevalence, by sex if two are given.
	auto         F_unconditioned = [&]() {
        for (uint32_t k : Na_member) Ra_out[k] = Ra_w[k] - _prevalenceOf(X_model, X_samp.Na_sex[k]);
	};
	if (Na_member.size() == 1) {
		F_unconditioned();
		return;
	}
	// Each member is conditioned on the phenotyped others, a set that changes with the member, so
	// the inverse and the truncated moments are formed anew every time. The member's own phenotype
	// enters only through Ra_w.
	for (uint32_t a : Na_member) {
		std::vector<uint32_t> Na_other;
		for (uint32_t b : Na_member)
			if (b != a && !isMissingValue(X_samp.Ra_y[b])) Na_other.push_back(b);
		// Reached when no member but this one has a phenotype. The whole family then takes the
		// unconditioned values, overwriting those of members already done.
		if (Na_other.empty()) {
			F_unconditioned();
			return;
		}
		RealMatrix          X_sInv = _invertCov(_liabilityCov(X_model, Na_other, Na_other), "_buildFamI", S_fid);
		RealMatrix          X_c    = _liabilityCov(X_model, {a}, Na_other); // 1 x j
		ProbandStat         X_o    = getProbandStat(Na_other, X_samp, X_model);
		RealMatrix          X_cs   = matMul(X_c, X_sInv);
		RealMatrix          X_q    = _explained(X_sInv, X_o.X_cov);
		const uint32_t      j      = (uint32_t)Na_other.size();
		// Conditional mean C S^-1 E(relatives), with the truncated means in place of observed
		// liabilities.
		double              R_m    = dot(X_cs.row(0), X_o.Ra_mean.data(), j);
		RealMatrix          X_qc   = matMulT(X_q, X_c); // j x 1
		std::vector<double> Ra_qc(X_qc.Ra_val);
		double              R_v = _liabilityCov(X_model, a, a) - dot(X_c.row(0), Ra_qc.data(), j);
		// If the relatives are uncorrelated with this member, C is 0, the mean 0 and the variance
		// 1, and the probability is the prevalence behind t again: K = 0.1 gives t = 1.28 and 0.1
		// back.
		Ra_out[a]               = Ra_w[a] - _affectedProb(R_t, R_m, R_v);
	}
}

// --- FQLS-II ----------------------------------------------------------------------------------

void buildFamII(const std::string& S_fid, const std::vector<uint32_t>& Na_member,
                const std::vector<uint32_t>& Na_proband, const std::vector<double>& Ra_w, const FqlsSamples& X_samp,
                const FqlsModel& X_model, std::vector<double>& Ra_out) {
	if (Na_proband.empty()) haltMsg("_buildFamII", "Family [%s] does not have proband information!", S_fid.c_str());
	const double          R_t = _threshold(X_model);
	std::set<uint32_t>    Xs_proband(Na_proband.begin(), Na_proband.end());
	std::vector<uint32_t> Na_nonProband, Na_cond;
	for (uint32_t k : Na_member)
		if (!Xs_proband.count(k)) Na_nonProband.push_back(k);
	// A proband without a phenotype says nothing of the liabilities.
	for (uint32_t p : Na_proband)
		if (!isMissingValue(X_samp.Ra_y[p])) Na_cond.push_back(p);

	// Mean 0 and the prior variance are the starting values and stay as they are when no proband
	// has a phenotype; the loop further down then subtracts the unconditional probability.
	const uint32_t      u = (uint32_t)Na_nonProband.size(), p = (uint32_t)Na_cond.size();
	std::vector<double> Ra_mean(u, 0.0), Ra_var(u);
	for (uint32_t i = 0; i < u; i++) Ra_var[i] = _liabilityCov(X_model, Na_nonProband[i], Na_nonProband[i]);
	if (p && u) {
		// All non-probands are conditioned on the same probands, so one inverse and one set of
		// truncated moments serve the family, unlike in buildFamI.
		RealMatrix  X_sInv = _invertCov(_liabilityCov(X_model, Na_cond, Na_cond), "_buildFamII", S_fid);
		RealMatrix  X_c    = _liabilityCov(X_model, Na_nonProband, Na_cond); // u x p
		ProbandStat X_p    = getProbandStat(Na_cond, X_samp, X_model);
		RealMatrix  X_cs   = matMul(X_c, X_sInv);
		RealMatrix  X_cq   = matMul(X_c, _explained(X_sInv, X_p.X_cov));
		for (uint32_t i = 0; i < u; i++) {
			Ra_mean[i] = dot(X_cs.row(i), X_p.Ra_mean.data(), p);
			// Row i of C Q times row i of C is the i-th diagonal element of C Q C'; the
			// covariances between non-probands are not needed.
			Ra_var[i] -= dot(X_cq.row(i), X_c.row(i), p);
		}
	}
	for (uint32_t i = 0; i < u; i++) {
		uint32_t k = Na_nonProband[i];
		Ra_out[k]  = isMissingValue(X_samp.Ra_y[k]) ? 0.0 : Ra_w[k] - _affectedProb(R_t, Ra_mean[i], Ra_var[i]);
	}
	// Probands are not conditioned on one another: theirs is the base value less the prevalence.
	for (uint32_t k : Na_proband) Ra_out[k] = isMissingValue(X_samp.Ra_y[k]) ? 0.0 : Ra_w[k] - X_model.Ra_prevalence[0];
}

// --- over the dataset -------------------------------------------------------------------------

FqlsSamples fqlsSamples(const cIO* X_io) {
	FqlsSamples X;
	X.Ra_y.assign(X_io->Ra_pheno[0], X_io->Ra_pheno[0] + X_io->N_sample);
	X.Na_sex.resize(X_io->N_sample);
	X.Ba_proband.resize(X_io->N_sample);
	for (uint32_t i = 0; i < X_io->N_sample; i++) {
		X.Na_sex[i]     = X_io->Xa_sample[i]->N_sex;
		X.Ba_proband[i] = X_io->Xa_sample[i]->B_proband;
	}
	return X;
}

// For a dichotomous trait the outputs are written by sample index, so they must already hold one
// entry per sample; samples that no family walk reaches keep what was there. An output that is
// null is skipped, as is the second when there is no proband column.
void genFqlsPheno(const cIO* X_io, const std::vector<double>& Ra_w, const FqlsModel& X_model,
                  std::vector<double>* Rp_outI, std::vector<double>* Rp_outII) {
	const char* S_FUNC = "genFqlsPheno";
	if (X_model.Ra_prevalence.empty() || X_model.Ra_prevalence.size() > 2)
		haltMsg(S_FUNC, "[%d] prevalence values given: the adjustment takes one, or two (males, then females)",
		        (int)X_model.Ra_prevalence.size());
	// A continuous phenotype has no liability threshold, so the base values pass through
	// unchanged.
	if (X_io->Ba_contPheno && X_io->Ba_contPheno[0]) {
		if (Rp_outI) *Rp_outI = Ra_w;
		if (Rp_outII && X_io->B_probandCol) *Rp_outII = Ra_w;
		return;
	}
	FqlsSamples X_samp = fqlsSamples(X_io);
	for (const auto& X_pair : X_io->Xm_family) {
		const FamilyRecord& X_fam = X_pair.second;
		logVerbose(1, S_FUNC, "Checking family %s\n", X_fam.S_FID.c_str());
		std::vector<uint32_t> Na_member = fqlsFamilyWalk(X_fam, false);
		if (Na_member.empty()) continue;
		if (Rp_outII && X_io->B_probandCol)
			buildFamII(X_fam.S_FID, Na_member, fqlsFamilyWalk(X_fam, true), Ra_w, X_samp, X_model, *Rp_outII);
		if (Rp_outI) buildFamI(X_fam.S_FID, Na_member, Ra_w, X_samp, X_model, *Rp_outI);
	}
}

// False means that the result exceeds 64 bits, with N_out left at 0; a < b is a valid 0 and
// returns true.
bool binomialCoefficient(uint32_t a, uint32_t b, uint64_t& N_out) {
	N_out = 0;
	if (a < b) return true;
	const uint32_t k = std::min(b, a - b);
	// After step i the product is C(a - k + i, i), a whole number that grows
	// with i: once it passes 64 bits the result does too.
	unsigned __int128 N_c = 1;
	for (uint32_t i = 1; i <= k; i++) {
		// Multiplying before dividing keeps the division exact: C(5, 2) runs 1 x 4 / 1 = 4, then 4
		// x 5 / 2 = 10. The product before dividing is below 2^96, a 64-bit value times a 32-bit
		// one, so 128 bits hold it.
		N_c = N_c * (a - k + i) / i;
		if (N_c > UINT64_MAX) return false;
	}
	N_out = (uint64_t)N_c;
	return true;
}
