// Shared set-up of the whole-dataset writer tests: a small family dataset
// with X-chromosome males, an unplaced variant, missing genotypes, genetic
// distances and a dichotomous phenotype; the writer settings of each test;
// and what a dataset read back must keep.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/dataset_writer.h"
#include "test_export_fixture.h"
#include "test_plink_text_fixture.h"

namespace writertest {

using namespace exporttest;

// Two families: F1 a trio with a second child, F2 two founders (one of
// unknown sex, one with a missing phenotype).  Males: f, c1, a.
const char* const S_FAM =
	"F1 f 0 0 1 1\nF1 m 0 0 2 2\nF1 c1 f m 1 2\nF1 c2 f m 2 -9\nF2 a 0 0 1 1\nF2 b 0 0 0 2\n";
// Chromosomes 1, 1, 3, X, X and one unplaced variant; some genetic distances.
const char* const S_BIM =
	"1\tv1\t0.5\t100\tC\tA\n1\tv2\t0\t200\tG\tT\n3\tv3\t1.25\t300\tT\tC\n23\tx1\t0\t400\tA\tG\n"
	"23\tx2\t0\t500\tC\tT\n0\tu1\t0\t600\tG\tA\n";
// Copies of the BIM's fifth-column allele per variant and sample; males on X
// homozygous or missing; no sample misses every genotype of a chromosome
// (a reader drops such a sample from that chromosome's file set).
inline GenoTable writerGenotypes() {
	return {{0, 1, 2, -9, 1, 0}, {1, 1, 0, 2, -9, 1}, {2, 0, 1, 1, 0, 2},
	        {0, 1, 0, 2, 2, 1},  {-9, 2, 2, 1, 0, 0}, {1, 2, 0, 1, 2, 1}};
}

// Everything a dataset read back from a writer's files must keep: the
// variant, sample and founder lists and each genotype as its allele letters.
struct DatasetView {
	std::vector<std::string>              Sa_variant;
	std::vector<int>                      Na_chr;
	std::vector<uint32_t>                 Na_pos;
	std::vector<std::string>              Sa_sample;
	std::vector<std::string>              Sa_founder;
	std::vector<int>                      Na_sex;
	std::vector<double>                   Ra_pheno;
	std::vector<std::vector<std::string>> Xa_letters;
};

inline DatasetView viewOf(const cIO& X_io) {
	DatasetView X;
	for (const VariantRecord& X_v : X_io.Xa_vrt) {
		X.Sa_variant.push_back(X_v.S_name);
		X.Na_chr.push_back(X_v.N_chr);
		X.Na_pos.push_back(X_v.N_pos);
	}
	for (uint32_t j = 0; j < X_io.Xa_sample.size(); j++) {
		const SampleRecord* Xp = X_io.Xa_sample[j];
		X.Sa_sample.push_back(Xp->S_FID + ":" + Xp->S_IID);
		if (X_io.Na_isFounder[j]) X.Sa_founder.push_back(Xp->S_IID);
		X.Na_sex.push_back(Xp->N_sex);
		// A missing value as -9 here, so that views compare equal.
		const double R_v = X_io.Ra_pheno ? X_io.Ra_pheno[0][Xp->N_idx] : R_MISSING_VALUE;
		X.Ra_pheno.push_back(isMissingValue(R_v) ? -9 : R_v);
	}
	X.Xa_letters = plinktext::letterMatrix(X_io);
	return X;
}

// Little-endian integers of a binary output (BGEN) at a byte offset.
inline uint32_t le32(const std::string& S, size_t N_at) {
	uint32_t N = 0;
	for (int b = 0; b < 4; b++) N |= (uint32_t)(uint8_t)S[N_at + b] << (8 * b);
	return N;
}
inline uint32_t le16(const std::string& S, size_t N_at) {
	return (uint8_t)S[N_at] | ((uint32_t)(uint8_t)S[N_at + 1] << 8);
}

class WriterTest : public ExportTest {
protected:
	void SetUp() override {
		ExportTest::SetUp();
		X_saved = datasetWriterSettings();
		setDatasetWriterSettings(DatasetWriterSettings());
	}
	void TearDown() override {
		setDatasetWriterSettings(X_saved);
		ExportTest::TearDown();
	}
	// The writer settings of this test.
	void settings(const DatasetWriterSettings& X) { setDatasetWriterSettings(X); }
	std::unique_ptr<cPlinkIO> family() { return loadMade(writerGenotypes(), 6, S_BIM, S_FAM); }
	// A VCF whose header has a FORMAT column and no sample column: two
	// variants, on chromosomes 1 and 2, and no sample.
	std::unique_ptr<cIO> noSamples() {
		writeFile(X_dir.path("nos.vcf"), "##fileformat=VCFv4.2\n"
		                                 "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\n"
		                                 "1\t100\tv1\tA\tG\t.\t.\t.\tGT\n2\t200\tv2\tC\tT\t.\t.\t.\tGT\n");
		std::unique_ptr<cIO> X_io(cIO::summon(cIO::FMT_VCF, X_dir.path("nos.vcf").c_str()));
		X_io->_finalize();
		return X_io;
	}
	// The family dataset with every variant removed, as a resize leaves it.
	std::unique_ptr<cPlinkIO> noVariants() {
		auto X_io = family();
		for (auto& X_v : X_io->Xa_vrt) releaseVariantTexts(X_v);
		X_io->Xa_vrt.clear();
		X_io->N_variant = 0;
		return X_io;
	}

	// A fresh dataset of a written file set, loaded and finalised as a run would.
	std::unique_ptr<cPlinkIO> readBack(const std::string& S_path, int32_t N_type) {
		std::unique_ptr<cPlinkIO> X_io(new cPlinkIO(S_path.c_str(), N_type));
		X_io->_finalize();
		return X_io;
	}
	std::string text(const std::string& S_ext) const { return readFile(path(S_ext.c_str())); }

	DatasetWriterSettings X_saved;
};

} // namespace writertest
