// The X-chromosome family adjustment of a relatedness matrix.
#include "analyses/relatedness/x2_adjustment.h"

#include "analyses/relatedness/pedigree_kinship.h"
#include "frame/common.h"
#include "dataset/dataset.h"
#include "frame/worker.h"

// Rescales R in place in two passes: the first clears cells between families and scales the
// diagonal, the second multiplies the pairs within each family by their coefficient.
void applyX2Adjustment(double** R, const cIO* X_io, const std::vector<int32_t>& Na_rowOf) {
	// Between families (the pedigree's) nothing is kept; a sample alone in
	// its family keeps its diagonal, scaled.
	const std::vector<int32_t> Na_family = pedigreeFamilyOfSamples(X_io, Na_rowOf);
	std::vector<int32_t>       Na_rowSample, Na_famOfRow;
	for (uint32_t i = 0; i < X_io->N_sample; i++) {
		int32_t r = Na_rowOf[i];
		if (r < 0) continue;
		// Rows may come in any order, and gaps stay -1: rows 0 and 3 alone give four entries, and
		// rows 1 and 2 are then cleared, diagonal included.
		if ((size_t)r >= Na_famOfRow.size()) Na_famOfRow.resize(r + 1, -1), Na_rowSample.resize(r + 1, -1);
		Na_famOfRow[r]  = Na_family[i];
		Na_rowSample[r] = (int32_t)i;
	}
	const uint32_t N_row = (uint32_t)Na_famOfRow.size();
	// Each range writes only its own rows, so threads share no written cell.
	parallelRanges(N_row, 64, [&](uint32_t N_b, uint32_t N_e, int) {
		for (uint32_t r = N_b; r < N_e; r++) {
			for (uint32_t c = 0; c < N_row; c++)
				if (Na_famOfRow[r] < 0 || Na_famOfRow[c] != Na_famOfRow[r]) R[r][c] = 0.0;
			if (Na_famOfRow[r] >= 0) R[r][r] *= X_io->Xa_sample[Na_rowSample[r]]->N_sex == 1 ? 2.0 : 1.0;
		}
	});
	for (FamilyPedigree& X_fam : datasetFamilies(X_io, Na_rowOf)) {
		cKinshipTable X_auto(X_fam.X_ped, false), X_x(X_fam.X_ped, true);
		for (size_t k = 0; k < X_fam.Na_row.size(); k++)
			for (size_t l = 0; l < k; l++) {
				double R_coef = x2Coefficient(X_auto, X_x, X_fam.X_ped, X_fam.Na_member[k], X_fam.Na_member[l]);
				int32_t a = X_fam.Na_row[k], b = X_fam.Na_row[l];
				logVerbose(1, "run", "[%s] <-> [%s] : %g\n", X_fam.Xa_record[k]->S_IID.c_str(),
				           X_fam.Xa_record[l]->S_IID.c_str(), R_coef);
				R[a][b] *= R_coef;
				// Copying the product, not multiplying again, keeps both halves equal whichever of
				// a and b is larger.
				R[b][a] = R[a][b];
			}
	}
}
