// Mendelian errors: the tallies of the trio fixture against plink 1.9's
// --mendel reports (tests/data/mendel), the filter's ranges at each level,
// and entries with nothing tested.
#include "test_paths.h"
#include <cmath>
#include <map>
#include <set>

#include "dataset/mendel.h"
#include "io/test_plink_text_fixture.h"
#include "test_dataset_fixture.h"
#include "test_geno_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

std::string mendelFixture(const std::string& S_name) { return std::string(testDataDir()) + "/mendel/" + S_name; }

RangeValue closedRange(double R_low, double R_high) { return RangeValue{true, true, R_low, R_high}; }
RangeValue atLeast(double R_low) { return RangeValue{true, false, R_low, INFINITY}; }

class MendelTest : public DatasetTest {
protected:
	void SetUp() override {
		DatasetTest::SetUp();
		plinktest::resetOptions();
		OPT.S_out = (char*)S_prefix.c_str();
		X_io      = plinktext::loadPed(mendelFixture("trio.ped"));
		ASSERT_EQ(X_io->N_sample, 7u);
		ASSERT_EQ(X_io->N_variant, 3u);
	}
	// The IIDs of the samples flagged for removal.
	std::set<std::string> flagged() const {
		std::set<std::string> Sa;
		for (const SampleRecord* Xp : X_io->Xa_sample)
			if (X_io->Na_sampFilter[(size_t)Xp->N_idx]) Sa.insert(Xp->S_IID);
		return Sa;
	}
	int32_t idx(const std::string& S_iid) const { return X_io->Xm_sample.at(S_iid).N_idx; }
	std::vector<uint8_t> variantReasons() const { return X_io->Na_vrtFilter; }

	std::unique_ptr<cPlinkIO> X_io;
};

TEST(MendelError, TrioRules) {
	// (father, mother, child): errors as plink 1.9 codes them, 0 and 2 swapped alike.
	const int8_t M = -9;
	struct Case {
		int8_t f, m, c;
		bool   B_err;
	} Xa[] = {{0, 0, 1, true},  {2, 2, 1, true},  {2, M, 0, true},  {M, 2, 0, true},  {2, 2, 0, true},
	          {0, M, 2, true},  {M, 0, 2, true},  {0, 0, 2, true},  {0, 2, 1, false}, {1, 1, 0, false},
	          {1, 1, 2, false}, {0, 1, 0, false}, {M, M, 2, false}, {0, 0, M, false}, {M, 0, 1, false},
	          {2, 1, 2, false}, {1, 2, 0, true},  {0, 1, 2, true}};
	for (const Case& X : Xa) EXPECT_EQ(isMendelError(X.f, X.m, X.c), X.B_err) << (int)X.f << " " << (int)X.m << " " << (int)X.c;
}

// The calls a Mendel error puts in doubt, as plink1.9 --mendel's error
// codes name them (tried one by one on trios with plink1.9 --tdt, each
// suspect also the parent or child of a second, witness family): codes 1-2
// all three, 3 and 6 the father and the child, 4 and 7 the mother and the
// child, 5 and 8 the child, 9-10 (a son on X) the mother and the son.  An
// untyped parent does not hide the other parent's error.
TEST(MendelError, SuspectCalls) {
	const uint8_t F = MENDEL_FATHER, M = MENDEL_MOTHER, C = MENDEL_CHILD;
	const struct {
		int     N_fa, N_mo, N_child;
		bool    B_son; // a hemizygous son
		uint8_t N_which;
	} Xa_case[] = {
		{0, 0, 1, false, F | M | C}, {2, 2, 1, false, F | M | C}, // codes 1, 2
		{2, 1, 0, false, F | C},     {0, -9, 2, false, F | C},    // codes 3, 6
		{2, 0, 0, false, F | C},     {0, 2, 2, false, F | C},
		{1, 0, 2, false, M | C},     {-9, 2, 0, false, M | C}, // codes 4, 7
		{0, 2, 0, false, M | C},     {2, 0, 2, false, M | C},
		{2, 2, 0, false, C},         {0, 0, 2, false, C}, // codes 5, 8
		{0, 2, 1, false, 0},         {1, 1, 0, false, 0},       {1, 0, 1, false, 0},
		{-9, -9, 2, false, 0},       {-9, 0, 1, false, 0},      {2, 2, -9, false, 0},
		// A son on X: his mother alone, his father not consulted.
		{2, 0, 2, true, M | C},      {0, 2, 0, true, M | C}, // codes 9, 10
		{-9, 0, 2, true, M | C},     {0, 0, 2, true, M | C},
		{0, 1, 2, true, 0},          {2, 0, 0, true, 0},        {0, 2, 1, true, 0},
	};
	for (const auto& X_c : Xa_case)
		EXPECT_EQ(mendelSuspects((int8_t)X_c.N_fa, (int8_t)X_c.N_mo, (int8_t)X_c.N_child, X_c.B_son), X_c.N_which)
		    << X_c.N_fa << "x" << X_c.N_mo << "->" << X_c.N_child << (X_c.B_son ? " son" : "");
}

TEST_F(MendelTest, TalliesEqualPlinkReports) {
	MendelTallies X_t = countMendelErrors(*X_io);
	auto Xa_fam = plinktest::splitTable(readText(mendelFixture("trio.fmendel")));
	ASSERT_EQ(Xa_fam.size(), 3u); // header, FA, FB
	ASSERT_EQ(X_t.Xm_family.size(), 2u);
	for (size_t i = 1; i < Xa_fam.size(); i++) {
		const MendelCount& X_c = X_t.Xm_family.at(Xa_fam[i][0]);
		EXPECT_EQ(X_c.N_error, (uint32_t)std::stoi(Xa_fam[i][4])) << Xa_fam[i][0];
		EXPECT_EQ(X_c.N_tested, 3u);
	}
	auto Xa_var = plinktest::splitTable(readText(mendelFixture("trio.lmendel")));
	ASSERT_EQ(Xa_var.size(), 4u);
	for (size_t v = 0; v < 3; v++) {
		ASSERT_STREQ(X_io->Xa_vrt[v].S_name, Xa_var[v + 1][1].c_str());
		EXPECT_EQ(X_t.Xa_variant[v].N_error, (uint32_t)std::stoi(Xa_var[v + 1][2]));
		EXPECT_EQ(X_t.Xa_variant[v].N_tested, 3u); // FA_C1, FA_C2, FB_C1
	}
	// Sample tally: rows of .mendel in which it is the child.
	std::map<std::string, uint32_t> Xm_rows;
	auto Xa_rows = plinktest::splitTable(readText(mendelFixture("trio.mendel")));
	for (size_t i = 1; i < Xa_rows.size(); i++) Xm_rows[Xa_rows[i][1]]++;
	for (const SampleRecord* Xp : X_io->Xa_sample) {
		const MendelCount& X_c     = X_t.Xa_sample[(size_t)Xp->N_idx];
		bool               B_child = Xp->S_IID == "FA_C1" || Xp->S_IID == "FA_C2" || Xp->S_IID == "FB_C1";
		EXPECT_EQ(X_c.N_error, Xm_rows.count(Xp->S_IID) ? Xm_rows[Xp->S_IID] : 0u) << Xp->S_IID;
		EXPECT_EQ(X_c.N_tested, B_child ? 3u : 0u) << Xp->S_IID;
	}
}

TEST_F(MendelTest, WithoutRangesNothingChanges) {
	X_io->_mendelFilter();
	MendelRanges X_none;
	X_io->_mendelFilter(&X_none);
	EXPECT_TRUE(flagged().empty());
	EXPECT_EQ(X_io->N_sampRemove, 0u);
	EXPECT_EQ(variantReasons(), std::vector<uint8_t>(3, 0));
}

// Family rates FA 3/3, FB 1/3; sample rates FA_C1 2/3, FA_C2 1/3, FB_C1 1/3,
// the parents nothing tested; variant rates 2/3, 1/3, 1/3.
TEST_F(MendelTest, RangesAtEachLevelFlagTheExpectedEntries) {
	const std::set<std::string> FA = {"FA_P", "FA_M", "FA_C1", "FA_C2"}, FB = {"FB_P", "FB_M", "FB_C1"};
	struct Case {
		const char*           S_what;
		RangeValue            X_range;
		int                   N_field; // 0..5: filFam, incFam, filSamp, incSamp, filVar, incVar
		std::set<std::string> Sa_samples;
		std::vector<uint8_t>  Na_reasons;
	};
	const std::vector<uint8_t> NONE(3, 0);
	const std::vector<Case>    Xa = {
        {"fil family", atLeast(0.5), 0, FA, NONE},
        {"inc family", atLeast(0.5), 1, FB, NONE},
        {"fil sample", atLeast(0.5), 2, {"FA_C1"}, NONE},
        {"fil sample, low rates", closedRange(0.2, 0.4), 2, {"FA_C2", "FB_C1"}, NONE},
        // Parents have nothing tested: never flagged by an inc range.
        {"inc sample", closedRange(0.0, 0.4), 3, {"FA_C1"}, NONE},
        {"fil variant", atLeast(0.5), 4, {}, {10, 0, 0}},
        {"inc variant", atLeast(0.5), 5, {}, {0, 10, 10}},
    };
	for (const Case& X : Xa) {
		SCOPED_TRACE(X.S_what);
		X_io->resetFilters();
		X_io->N_sampRemove = X_io->N_vrtRemove = 0;
		MendelRanges       X_r;
		const RangeValue** Xpa[] = {&X_r.Xp_filFam, &X_r.Xp_incFam, &X_r.Xp_filSamp, &X_r.Xp_incSamp, &X_r.Xp_filVar, &X_r.Xp_incVar};
		*Xpa[X.N_field] = &X.X_range;
		X_io->_mendelFilter(&X_r);
		EXPECT_EQ(flagged(), X.Sa_samples);
		EXPECT_EQ(X_io->N_sampRemove, X.Sa_samples.size());
		EXPECT_EQ(variantReasons(), X.Na_reasons);
		size_t N_vrt = 0;
		for (uint8_t N : X.Na_reasons) N_vrt += N != 0;
		EXPECT_EQ(X_io->N_vrtRemove, N_vrt);
	}
}

TEST_F(MendelTest, LevelsSkipWhatWasFlaggedBefore) {
	RangeValue   X_fam = atLeast(0.5), X_samp = atLeast(0.3), X_var = atLeast(0.5), X_inc = closedRange(0, 0.2);
	MendelRanges X_r;
	X_r.Xp_filFam  = &X_fam;
	X_r.Xp_incFam  = &X_inc; // the fil form wins
	X_r.Xp_filSamp = &X_samp;
	X_r.Xp_filVar  = &X_var;
	X_io->Na_vrtFilter[0] = VRTFILT_LOAD; // already removed: keeps its reason
	X_io->N_vrtRemove     = 1;
	X_io->Na_sampFilter[(size_t)idx("FB_C1")] = 1;
	X_io->N_sampRemove                        = 1;
	X_io->_mendelFilter(&X_r);
	// FA by its family; FB_C1 was flagged before; FA_C1 and FA_C2 counted once.
	EXPECT_EQ(flagged(), std::set<std::string>({"FA_P", "FA_M", "FA_C1", "FA_C2", "FB_C1"}));
	EXPECT_EQ(X_io->N_sampRemove, 5u);
	EXPECT_EQ(variantReasons(), std::vector<uint8_t>({VRTFILT_LOAD, 0, 0}));
	EXPECT_EQ(X_io->N_vrtRemove, 1u);
}

// A family without a trio and a variant off the autosomes have nothing tested.
TEST_F(DatasetTest, MendelEntriesWithoutTrioAreNeverFlagged) {
	cTestIO X;
	buildPedigree(X, {"F1 P 0 0 1", "F1 M 0 0 2", "F1 C P M 1", "F2 A 0 0 1", "F2 B 0 0 2", "F3 D 0 0 2"},
	              {"00", "00", "22", "01", "12", "11"}, {1, 23});
	MendelTallies X_t = countMendelErrors(X);
	EXPECT_EQ(X_t.Xm_family.count("F2"), 0u);
	EXPECT_EQ(X_t.Xa_variant[0].N_error, 1u);
	EXPECT_EQ(X_t.Xa_variant[0].N_tested, 1u);
	EXPECT_EQ(X_t.Xa_variant[1].N_tested, 0u); // chromosome X
	EXPECT_EQ(X_t.Xm_family.at("F1").N_tested, 1u);
	RangeValue   X_inc = closedRange(0.0, 0.5);
	MendelRanges X_r;
	X_r.Xp_incFam = &X_inc;
	X_r.Xp_incVar = &X_inc;
	X._mendelFilter(&X_r);
	// F1's rate 1 lies outside: its three members go; F2 and F3 have no trio.
	std::set<std::string> Sa;
	for (const SampleRecord* Xp : X.Xa_sample)
		if (X.Na_sampFilter[(size_t)Xp->N_idx]) Sa.insert(Xp->S_IID);
	EXPECT_EQ(Sa, std::set<std::string>({"P", "M", "C"}));
	EXPECT_EQ(X.Na_vrtFilter, std::vector<uint8_t>({10, 0}));
}

TEST_F(DatasetTest, MendelTalliesWithoutGenotypeRowsAreEmpty) {
	cTestIO X;
	buildPedigree(X, {"F1 P 0 0 1", "F1 M 0 0 2", "F1 C P M 1"}, {}, {1, 1});
	MendelTallies X_t = countMendelErrors(X);
	EXPECT_TRUE(X_t.Xm_family.empty());
	EXPECT_EQ(X_t.Xa_variant[0].N_tested, 0u);
}

} // namespace

}  // namespace TESSIR_TEST_FILE
