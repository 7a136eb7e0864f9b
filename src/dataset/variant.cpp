// Variant registration (the load-time decision whether a variant is kept),
// the kind of a variant by its alleles, and the texts of a variant in the reports.
#include <cstring>
#include <string>

#include "frame/common.h"
#include "dataset/dataset.h"
#include "frame/option.h"

namespace {

// Option lookups by name are linear; the table index never changes, so it is
// looked up once and the assigned flag is read per variant.
bool _assigned(const char* S_name, int& N_idx) {
	if (N_idx == -2) N_idx = OPT.findOption(S_name, true);
	return N_idx >= 0 && OPT.getRecord(N_idx).B_assigned;
}

bool _inRangeList(const std::vector<PositionRange>* Xa_range, int32_t N_chr, uint32_t N_pos) {
	if (!Xa_range || N_chr < 1 || N_chr > N_CHR_SLOTS) return false;
	for (const PositionRange& X_range : Xa_range[N_chr - 1])
		if (X_range.first <= N_pos && N_pos <= X_range.second) return true;
	return false;
}

} // namespace

bool cIO::_filterVariantPosition(const VariantRecord& X_vrt) {
	if (_variantLeftOut(X_vrt)) return true;
	if (X_vrt.N_chr == -1)
		B_unplacedFound = 1;
	else if (X_vrt.N_chr >= 1)
		Ba_chrFound[X_vrt.N_chr - 1] = 1;
	return false;
}

bool cIO::_variantLeftOut(const VariantRecord& X_vrt) {
	static int N_idxIncg = -2, N_idxFilg = -2, N_idxChr = -2;
	const int32_t N_chr  = X_vrt.N_chr;
	const char*   S_name = X_vrt.S_name ? X_vrt.S_name : "";
	bool          B_drop = false;

	if (N_rangeMode != LISTMODE_NONE) {
		bool B_in = _inRangeList(Xa_range, N_chr, X_vrt.N_pos);
		if (N_rangeMode == LISTMODE_REMOVE)
			B_drop |= B_in;
		else if (N_rangeMode == LISTMODE_SELECT)
			B_drop |= !B_in;
		else
			haltMsg("_filterVariantPosition", "SYSERR : Invalid range filtering option [%d]", (int)N_rangeMode);
	}
	if (_assigned("incgdist", N_idxIncg) && !isInRange(OPT.X_incgdist, X_vrt.R_gdist)) B_drop = true;
	if (_assigned("filgdist", N_idxFilg) && isInRange(OPT.X_filgdist, X_vrt.R_gdist)) B_drop = true;

	if (N_vrtListMode != LISTMODE_NONE) {
		bool B_listed = variantListed(S_name);
		if (N_vrtListMode == LISTMODE_REMOVE ? B_listed : !B_listed) B_drop = true;
	}

	// Chromosome selection answers at once.
	if (N_chr >= 1 && (N_chr > N_CHR_SLOTS || !Ba_chrSel[N_chr - 1])) return true;
	// --chr names placed chromosomes only: the unplaced code (-1, which getChr
	// gives for "0") is dropped like code 0.
	if (N_chr <= 0 && _assigned("chr", N_idxChr)) return true;
	if (chromosomeKindDropped(N_chr)) return true;
	return B_drop;
}

bool chromosomeKindDropped(int32_t N_chr) {
	bool B_autosome = checkAutosome(N_chr) != -1;
	if (OPT.B_autoonly && !B_autosome) return true;
	// Sex chromosomes are placed ones: an unplaced variant (or one without
	// a chromosome at all) is on none that is known.
	return OPT.B_sexonly && (B_autosome || N_chr < 1);
}

const char* alleleText(char C_al, const char* S_al, char (&S_buf)[2]) {
	if (OPT.B_indel) return S_al ? S_al : "<NA>";
	if (!C_al) return "<NA>";
	S_buf[0] = C_al;
	S_buf[1] = 0;
	return S_buf;
}

TableVariant tableVariant(const VariantRecord& X_vrt) {
	char         S_buf[2];
	TableVariant X_texts{getChrStr(X_vrt.N_chr), exportText(X_vrt.S_name), (int32_t)X_vrt.N_pos,
	                     alleleText(X_vrt.C_al2, X_vrt.S_al2, S_buf)};
	if (OPT.B_indel && !X_vrt.S_al2) X_texts.N_alt = TABLE_ALLELE_NOTEXT;
	if (!OPT.B_indel && !X_vrt.C_al2) X_texts.N_alt = TABLE_ALLELE_NOCHAR;
	X_texts.S_annot = exportText(X_vrt.S_annot);
	return X_texts;
}

eVariantClass variantClass(const char* S_al1, const char* S_al2) {
	size_t N_len1 = S_al1 && *S_al1 ? strlen(S_al1) : 1;
	size_t N_len2 = S_al2 && *S_al2 ? strlen(S_al2) : 1;
	bool   B_dash = (S_al1 && S_al1[0] == '-') || (S_al2 && S_al2[0] == '-');
	if (B_dash || N_len1 != N_len2) return VARIANT_INDEL;
	return N_len1 == 1 ? VARIANT_SNV : VARIANT_MNP;
}

bool variantClassDropped(eVariantClass N_class) {
	if (OPT.B_snvonly && N_class != VARIANT_SNV) return true;
	return OPT.B_indelonly && N_class != VARIANT_INDEL;
}
