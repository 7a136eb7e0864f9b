// The missingness lists of --miss: per sample, per variant and per family,
// over the final dataset.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "io/export.h"
#include "frame/result.h"

namespace {

// Missing fraction; NaN (written "NA") when there is nothing to divide by.
double _proportion(double R_miss, double R_all) { return R_all > 0.0 ? R_miss / R_all : NAN; }

void _exportSampleMissing(const cIO* X_io, cTableExporter& X_table) {
	for (const SampleRecord* Xp_samp : X_io->Xa_sample)
		X_table.write(4, Xp_samp->S_FID, Xp_samp->S_IID, (int32_t)Xp_samp->N_missGeno,
		              _proportion(Xp_samp->N_missGeno, X_io->N_variant));
}

void _exportVariantMissing(cIO* X_io, cTableExporter& X_table) {
	// The allele count of a frequency record is twice the genotyped samples.
	const MafRecord* Xa_mafs = X_io->getMAF();
	// The frequency records of a dosage dataset count nothing: its variants
	// carry their own missing counts.
	const bool B_dosage = !X_io->Na_data;
	for (uint32_t v = 0; v < X_io->N_variant; v++) {
		int32_t N_miss = B_dosage ? (int32_t)X_io->Xa_vrt[v].N_missGeno
		                          : (int32_t)X_io->N_sample - (int32_t)(Xa_mafs[v].N_allele / 2);
		X_table.writeVariant(tableVariant(X_io->Xa_vrt[v]), N_miss, _proportion(N_miss, X_io->N_sample));
	}
}

void _exportFamilyMissing(const cIO* X_io, cTableExporter& X_table) {
	// Ordered by FID bytes; std::string compares as unsigned bytes.
	std::map<std::string, uint64_t> Xm_miss;
	std::map<std::string, uint32_t> Xm_size;
	for (const SampleRecord* Xp_samp : X_io->Xa_sample) {
		Xm_miss[Xp_samp->S_FID] += Xp_samp->N_missGeno;
		Xm_size[Xp_samp->S_FID]++;
	}
	for (const auto& X_pair : Xm_miss) {
		double R_all = (double)Xm_size[X_pair.first] * (double)X_io->N_variant;
		X_table.write(3, X_pair.first, (int32_t)X_pair.second, _proportion((double)X_pair.second, R_all));
	}
}

} // namespace

void exportMissingness(cIO* X_io) {
	// The three tables are open together and closed together at the end.
	cTableExporter X_sample("sample.miss.lst", "ssir", "Genotype call rate status for samples", false, 4, "FID", "IID",
	                        "NMISS", "PROP");
	cTableExporter X_variant("variant.miss.lst", "ir", "Genotype call rate status for variants", true, 2, "NMISS",
	                         "PROP");
	cTableExporter X_family("family.miss.lst", "szr", "Genotype call rate status for families", false, 3, "FID",
	                        "NMISS", "PROP");
	_exportSampleMissing(X_io, X_sample);
	_exportVariantMissing(X_io, X_variant);
	_exportFamilyMissing(X_io, X_family);
}
