// Mendelian-error filter: the tallies of the dataset's trios and the removal
// of families, samples and variants by their error rates.
#include "dataset/mendel.h"

#include "dataset/dataset.h"
#include "utils/chromosome.h"

bool isMendelError(int8_t N_father, int8_t N_mother, int8_t N_child) {
	return mendelSuspects(N_father, N_mother, N_child) != 0;
}

uint8_t mendelSuspects(int8_t N_father, int8_t N_mother, int8_t N_child, bool B_hemizygousSon) {
	if (N_child != 0 && N_child != 2) {
		if (N_child != 1 || B_hemizygousSon) return 0;
		bool B_sameHomozygotes = N_father == N_mother && (N_father == 0 || N_father == 2);
		return B_sameHomozygotes ? MENDEL_FATHER | MENDEL_MOTHER | MENDEL_CHILD : 0;
	}
	// A homozygous child needs one copy of its allele from each parent: a
	// parent homozygous for the other allele cannot have given it.
	const int8_t N_other = (int8_t)(2 - N_child);
	if (B_hemizygousSon) return N_mother == N_other ? MENDEL_MOTHER | MENDEL_CHILD : 0;
	bool B_father = N_father == N_other, B_mother = N_mother == N_other;
	// Two parents agreeing against the child: the child's call is the odd one.
	if (B_father && B_mother) return MENDEL_CHILD;
	if (!B_father && !B_mother) return 0;
	return (B_father ? MENDEL_FATHER : MENDEL_MOTHER) | MENDEL_CHILD;
}

namespace {

struct Trio {
	int32_t     N_father, N_mother, N_child; // rows of Na_data
	std::string S_FID;
};

bool _hasData(const SampleRecord* Xp) { return Xp && Xp->N_idx >= 0 && !Xp->B_removed; }

std::vector<Trio> _trios(const cIO& X_io) {
	std::vector<Trio> Xa_trio;
	for (const SampleRecord* Xp : X_io.Xa_sample)
		if (_hasData(Xp) && _hasData(Xp->Xp_father) && _hasData(Xp->Xp_mother))
			Xa_trio.push_back({Xp->Xp_father->N_idx, Xp->Xp_mother->N_idx, Xp->N_idx, Xp->S_FID});
	return Xa_trio;
}

} // namespace

MendelTallies countMendelErrors(const cIO& X_io) {
	MendelTallies X_t;
	X_t.Xa_sample.resize(X_io.N_sample);
	X_t.Xa_variant.resize(X_io.N_variant);
	if (!X_io.Na_data) return X_t;
	std::vector<uint32_t> Na_auto;
	for (uint32_t v = 0; v < X_io.N_variant; v++)
		if (checkAutosome(X_io.Xa_vrt[v].N_chr) != -1) Na_auto.push_back(v);
	uint32_t N_auto = (uint32_t)Na_auto.size();
	for (const Trio& X : _trios(X_io)) {
		MendelCount& X_fam   = X_t.Xm_family[X.S_FID];
		MendelCount& X_child = X_t.Xa_sample[(size_t)X.N_child];
		X_fam.N_tested = X_child.N_tested = N_auto;
		const int8_t *Na_f = X_io.Na_data[X.N_father], *Na_m = X_io.Na_data[X.N_mother], *Na_c = X_io.Na_data[X.N_child];
		for (uint32_t v : Na_auto) {
			X_t.Xa_variant[v].N_tested++;
			if (!isMendelError(Na_f[v], Na_m[v], Na_c[v])) continue;
			X_fam.N_error++, X_child.N_error++, X_t.Xa_variant[v].N_error++;
		}
	}
	return X_t;
}

namespace {

// The range in force at a level (fil before inc), or null; B_fil tells which.
const RangeValue* _levelRange(const RangeValue* Xp_fil, const RangeValue* Xp_inc, bool& B_fil) {
	B_fil = Xp_fil != nullptr;
	return Xp_fil ? Xp_fil : Xp_inc;
}

// Whether an entry is to be removed: never when nothing was tested, whose
// rate 0/0 would fail every range.
bool _removes(const MendelCount& X_c, const RangeValue& X_range, bool B_fil) {
	if (X_c.N_tested == 0) return false;
	return isInRange(X_range, (double)X_c.N_error / (double)X_c.N_tested) == B_fil;
}

} // namespace

void cIO::_mendelFilter(const MendelRanges* Xp_ranges) {
	if (!Xp_ranges) return;
	const MendelRanges& X_r = *Xp_ranges;
	bool B_famFil, B_sampFil, B_varFil;
	const RangeValue* Xp_fam  = _levelRange(X_r.Xp_filFam, X_r.Xp_incFam, B_famFil);
	const RangeValue* Xp_samp = _levelRange(X_r.Xp_filSamp, X_r.Xp_incSamp, B_sampFil);
	const RangeValue* Xp_var  = _levelRange(X_r.Xp_filVar, X_r.Xp_incVar, B_varFil);
	if (!Xp_fam && !Xp_samp && !Xp_var) return;
	MendelTallies X_t = countMendelErrors(*this);
	// The levels in order; each skips what an earlier one flagged.
	for (int N_level = 0; N_level < 2; N_level++) {
		const RangeValue* Xp_range = N_level == 0 ? Xp_fam : Xp_samp;
		if (!Xp_range) continue;
		for (const SampleRecord* Xp : Xa_sample) {
			if (Xp->N_idx < 0 || Na_sampFilter[(size_t)Xp->N_idx]) continue;
			MendelCount X_c;
			if (N_level == 1) X_c = X_t.Xa_sample[(size_t)Xp->N_idx];
			else if (X_t.Xm_family.count(Xp->S_FID)) X_c = X_t.Xm_family.at(Xp->S_FID);
			if (!_removes(X_c, *Xp_range, N_level == 0 ? B_famFil : B_sampFil)) continue;
			Na_sampFilter[(size_t)Xp->N_idx] = 1;
			N_sampRemove++;
		}
	}
	if (!Xp_var) return;
	for (uint32_t v = 0; v < N_variant; v++) {
		if (Na_vrtFilter[v] || !_removes(X_t.Xa_variant[v], *Xp_var, B_varFil)) continue;
		Na_vrtFilter[v] = VRTFILT_MENDELIAN_ERROR;
		N_vrtRemove++;
	}
}
