// The layout of the gene result table "gene.res".
#include "analyses/genetest/gene_result_table.h"

#include <cmath>

#include "frame/common.h"

// Writes the header and rows of a tab-separated gene table, and reads such lines back to find
// their p-values. geneResultHeader and geneResultRow test the same layout flags in the same order,
// so a group added or moved in one must change in the other, or values land under the wrong names.
// A NaN result becomes "NA" here, which rowHasPValue counts as no p-value in the columns that
// pValueColumns picked.
std::string geneValueText(double R_value) { return std::isnan(R_value) ? "NA" : strFormat("%g", R_value); }

namespace {

// The tab-separated fields of a line, without its line end.
std::vector<std::string> _fields(const std::string& S_line) {
	std::vector<std::string> Sa;
	size_t                   N_end = S_line.find_last_not_of("\r\n");
	const std::string        S     = N_end == std::string::npos ? std::string() : S_line.substr(0, N_end + 1);
	// Empty fields are kept so that indices match the header: "A\t\tB" gives "A", "", "B", and an
	// empty line gives one empty field.
	for (size_t N_at = 0;;) {
		size_t N_tab = S.find('\t', N_at);
		Sa.push_back(S.substr(N_at, N_tab == std::string::npos ? std::string::npos : N_tab - N_at));
		if (N_tab == std::string::npos) return Sa;
		N_at = N_tab + 1;
	}
}

} // namespace

std::vector<size_t> pValueColumns(const std::string& S_header) {
	std::vector<size_t>            Na;
	const std::vector<std::string> Sa = _fields(S_header);
	for (size_t c = 0; c < Sa.size(); c++)
		if (Sa[c].size() > 2 && Sa[c].compare(0, 2, "P_") == 0) Na.push_back(c);
	return Na;
}

bool rowHasPValue(const std::string& S_row, const std::vector<size_t>& Na_pColumn) {
	const std::vector<std::string> Sa = _fields(S_row);
	// A row shorter than the header is accepted: columns past its end count as holding no p-value.
	for (size_t c : Na_pColumn)
		if (c < Sa.size() && !Sa[c].empty() && Sa[c] != "NA") return true;
	return false;
}

namespace {

// "\t" and the value of every argument, in order.
std::string _values(std::initializer_list<double> Ra_value) {
	std::string S;
	for (double R : Ra_value) S += "\t" + geneValueText(R);
	return S;
}

std::string _xFormHeader(const std::vector<double>& Ra_grid) {
	std::string S;
	// Each grid value adds three names that end in a tab, so the two closing names follow
	// directly; a grid of two values gives 3 * 2 + 2 = 8 columns.
	for (double d : Ra_grid) S += strFormat("P_TORVELXB_%g\tP_TORVELXC_%g\tP_TORVELXO_%g\t", d, d, d);
	return S + "P_TORVEL_R1\tP_TORVEL_R2";
}

std::string _pedcmcText(const PedcmcResult& X) {
	std::string S = strFormat("\t%u\t%u\t%u\t%u", X.N_caseMajor, X.N_ctrlMajor, X.N_caseMinor, X.N_ctrlMinor);
	// Both branches add two fields, which keeps the group at ten columns whether or not a test was
	// formed.
	if (X.N_kind == PEDCMC_NOT_FORMED)
		S += "\tNA\tNA";
	else
		S += strFormat("\t%s\t%d", pedcmcKindName(X.N_kind), X.N_df);
	return S + strFormat("\t%u\t%u", X.N_common, X.N_rare) + _values({X.R_stat, X.R_pval});
}

} // namespace

std::string geneResultHeader(const GeneTableLayout& X) {
	// The fixed part ends with a tab, so TIME, the X-chromosome group and STAT_CMC start without
	// one, while later groups bring their own.
	std::string S = "CHR\tGENE\tNSAMP\tSZSET\tNVARIANT\tNSINGLETON\tMAC\tNIMP\tSTART\tEND\t";
	if (X.B_time) S += "TIME\t";
	if (X.B_torvelx) return S + _xFormHeader(X.Ra_xGrid) + "\n";
	S += "STAT_CMC\tP_CMC\tSTAT_CLP\tP_CLP\tClpAVY";
	if (X.B_kbac) S += "\tP_KBAC";
	if (X.B_wsum) S += "\tSTAT_WSUM\tP_WSUM";
	if (X.B_asum) S += "\tP_ASUM";
	if (X.B_famvt) S += "\tP_FAMVT";
	if (X.B_vt) S += "\tSTAT_VT\tVTthr\tP_VT";
	if (X.B_ggemma) S += "\tP_GGEMMA_LRT\tP_GGEMMA_SCORE\tP_GGEMMA_WALD";
	if (X.B_pedgene) S += "\tSTAT_BDPG\tP_BDPG\tSTAT_KNPG\tP_KNPG";
	if (X.B_skat) S += "\tSTAT_SKAT\tP_SKAT\tSKATliu";
	if (X.B_pedcmc)
		S += "\tPEDcaMa\tPEDctMa\tPEDcaMi\tPEDctMi\tPEDtest\tPEDdf\tPEDcommon\tPEDrare\tSTAT_PEDCMC\tP_PEDCMC";
	if (X.B_skato) {
		S += "\tP_CALPHA\tSTAT_CALPHA\tcAlphaDf\tP_BURDEN\tSTAT_BURDEN\tBurden_df\tRHO_SKATO\tP_SKATO";
		// Nested in the SKAT-O group: without B_skato this flag adds nothing, and the row follows
		// the same rule.
		if (X.B_maketorvel) S += "\tTV_VARIANTS\tTV_MACS\tTV_NALLELES\tTV_STATS\tTV_COVAR";
	}
	return S + "\n";
}

std::string geneResultRow(const GeneTableLayout& X, const GeneRow& R) {
	// Unlike the header, this part ends without a tab, because everything appended later begins
	// with one.
	std::string S = strFormat("%s\t%s\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u", R.S_chr.c_str(), R.S_gene.c_str(), R.N_sample,
	                          R.N_listed, R.N_selected, R.N_singleton, R.N_mac, R.N_imputed, R.N_start, R.N_end);
	if (X.B_time) S += "\t" + R.S_time;
	if (X.B_torvelx) return S + R.S_xform + "\n";
	S += _values({R.X_cmc.R_stat, R.X_cmc.R_pval, R.X_clp.R_stat, R.X_clp.R_pval, R.X_clp.R_score});
	if (X.B_kbac) S += _values({R.R_kbacP});
	if (X.B_wsum) S += _values({R.X_wsum.R_stat, R.X_wsum.R_pval});
	// No adaptive-sum computation exists: the column is kept for the layout.
	if (X.B_asum) S += "\tNA";
	if (X.B_famvt) S += _values({R.R_famvtP});
	if (X.B_vt) S += _values({R.X_vt.R_stat, R.X_vt.R_threshold, R.X_vt.R_pval});
	if (X.B_ggemma) S += _values({R.Ra_gemmaP[0], R.Ra_gemmaP[1], R.Ra_gemmaP[2]});
	if (X.B_pedgene)
		S += _values({R.X_pedgene.R_burdenStat, R.X_pedgene.R_burdenPval, R.X_pedgene.R_kernelStat,
		              R.X_pedgene.R_kernelPval});
	if (X.B_skat) S += R.S_skat;
	if (X.B_pedcmc) S += _pedcmcText(R.X_pedcmc);
	// The finished texts are appended unchecked, so S_skato must bring eight fields and S_meta
	// five to stay aligned with the header.
	if (X.B_skato) S += R.S_skato + (X.B_maketorvel ? R.S_meta : "");
	return S + "\n";
}
