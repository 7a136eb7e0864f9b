// Hand-made pedigree datasets for the family-structure and PPP tests: sample
// lines go through the loader's registration service, genotype rows and
// variant chromosomes are given directly.
#pragma once
#include <string>
#include <vector>

#include "analyses/family/famstr.h"
#include "dataset/test_geno_fixture.h"

// A genotype text of N copies of one code.
inline std::string repeatCode(char C, size_t N) { return std::string(N, C); }

// The dataset tests with a worker pool of up to four threads; a pool that
// another suite started is kept, one started here is ended here.
class PedigreeTest : public DatasetTest {
protected:
	void SetUp() override {
		DatasetTest::SetUp();
		X_pool.start(4);
	}
	void TearDown() override {
		X_pool.stop();
		DatasetTest::TearDown();
	}
	cTestPool X_pool;
};

// The family-structure analysis of a dataset, run with its log captured.
inline std::string runFamStr(cFamStrAnalysis& X_fam) {
	testing::internal::CaptureStderr();
	X_fam.run();
	return testing::internal::GetCapturedStderr();
}
