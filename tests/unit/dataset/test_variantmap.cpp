// The per-chromosome variant map: sorting, slots and the "variant.map.res" file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "torvel.h"
#include "test_dataset_fixture.h"
#include "dataset/variantmap.h"

namespace TESSIR_TEST_FILE {

namespace {

// A dataset whose variants are filled by hand.
class cMapIO : public cIO {
public:
	// Builds cVariantMap from a dataset filled by hand and checks that it splits the variants into
	// chromosome slots, sorts each slot by position and, in verbose mode, writes the map file. The
	// map gives two parallel views of a slot, record pointers and dataset indices, which share one
	// array of counts; slotNames() and slotIndices() read one each. The pointers lead into Xa_vrt
	// of the dataset, so add() has to be finished before the map is built, and the dataset must
	// outlive the use of those pointers.
	cMapIO() : cIO() {}
	const char* getType() const override { return "io.test"; }
	void        add(int32_t N_chr, uint32_t N_pos, const std::string& S_name) {
		VariantRecord X_vrt;
		X_vrt.N_chr  = N_chr;
		X_vrt.N_pos  = N_pos;
		// The name is copied because callers pass temporaries, and N_variant is raised by hand
		// below to stay in step with the size of Xa_vrt.
		X_vrt.S_name = dupText(S_name.c_str());
		Xa_vrt.push_back(X_vrt);
		N_variant++;
	}
};

// Names of slot c in map order.
std::vector<std::string> slotNames(cVariantMap& X_map, int32_t c) {
	const uint32_t*          Na_cnt = nullptr;
	VariantRecord***         Xa_rec = X_map.getVariantPointerLists(&Na_cnt);
	std::vector<std::string> Sa_ret;
	for (uint32_t i = 0; i < Na_cnt[c]; i++) Sa_ret.push_back(Xa_rec[c][i]->S_name);
	return Sa_ret;
}

std::vector<uint32_t> slotIndices(cVariantMap& X_map, int32_t c) {
	const uint32_t* Na_cnt = nullptr;
	uint32_t**      Na_idx = X_map.getVariantIndexLists(&Na_cnt);
	return std::vector<uint32_t>(Na_idx[c], Na_idx[c] + Na_cnt[c]);
}

typedef std::vector<std::string> Names;

// Options reset, human species, outputs under a private "<tmp>/res".
class VariantMapTest : public DatasetTest {
protected:
	std::string mapFile() const { return S_prefix + ".variant.map.res"; }

	// Interleaved chromosomes, unsorted and repeated positions.
	void fillMixed(cMapIO& X_io) {
		// Names follow the order of adding, so vNN is dataset index NN - 1: v06 is index 5.
		// Position 5000 comes three times on chromosome 1 and 7000 twice on chromosome 2.
		const struct {
			int32_t  N_chr;
			uint32_t N_pos;
		} Xa_layout[] = {{1, 5000}, {1, 3000}, {2, 7000}, {1, 5000}, {0, 100},  {1, 1000}, {22, 400},
		                 {2, 6000}, {1, 9000}, {2, 7000}, {1, 5000}, {0, 50},   {22, 300}, {2, 100}};
		int N_name = 1;
		for (const auto& X : Xa_layout) {
			char S_name[16];
			snprintf(S_name, sizeof(S_name), "v%02d", N_name++);
			X_io.add(X.N_chr, X.N_pos, S_name);
		}
	}

};

TEST_F(VariantMapTest, SortsEachChromosomeByPositionAndKeepsTheDatasetOrder) {
	cMapIO X_io;
	fillMixed(X_io);
	cVariantMap X_map(&X_io);
	EXPECT_EQ(slotNames(X_map, 0), Names({"v12", "v05"}));
	// v01, v04 and v11 share position 5000 and come out newest first here. v11 is searched for in
	// [v06 v02 v04 v01 v09], meets v04 in the middle at index 2 and goes in front of it.
	EXPECT_EQ(slotNames(X_map, 1), Names({"v06", "v02", "v11", "v04", "v01", "v09"}));
	EXPECT_EQ(slotNames(X_map, 2), Names({"v14", "v08", "v10", "v03"}));
	EXPECT_EQ(slotNames(X_map, 22), Names({"v13", "v07"}));
	for (int32_t c : {3, 21, 23, 26}) EXPECT_TRUE(slotNames(X_map, c).empty()) << c;
	EXPECT_EQ(slotIndices(X_map, 1), std::vector<uint32_t>({5, 1, 10, 3, 0, 8}));
	// The dataset itself is untouched.
	for (size_t j = 0; j < X_io.Xa_vrt.size(); j++) {
		char S_name[16];
		snprintf(S_name, sizeof(S_name), "v%02d", (int)j + 1);
		EXPECT_STREQ(X_io.Xa_vrt[j].S_name, S_name);
	}
}

TEST_F(VariantMapTest, IndexArraysPointBackToTheirRecords) {
	cMapIO X_io;
	fillMixed(X_io);
	cVariantMap      X_map(&X_io);
	const uint32_t*  Na_cnt = nullptr;
	VariantRecord*** Xa_rec = X_map.getVariantPointerLists(&Na_cnt);
	uint32_t**       Na_idx = X_map.getVariantIndexLists();
	uint32_t         N_all  = 0;
	// Slot 0 and the slot of N_maxChr both belong to the map, hence the inclusive limit. The
	// counts taken with the pointer lists hold for the index lists too.
	for (int32_t c = 0; c <= OPT.N_maxChr; c++)
		for (uint32_t i = 0; i < Na_cnt[c]; i++, N_all++) EXPECT_EQ(&X_io.Xa_vrt[Na_idx[c][i]], Xa_rec[c][i]);
	EXPECT_EQ(N_all, X_io.Xa_vrt.size());
}

// Equal positions do not keep the dataset order, so code that uses the map must not rely on it.
TEST_F(VariantMapTest, EqualPositionGoesBeforeTheEqualEntryTheSearchMeets) {
	cMapIO X_io;
	X_io.add(3, 100, "a");
	X_io.add(3, 100, "b");
	X_io.add(3, 100, "c");
	X_io.add(3, 100, "d");
	cVariantMap X_map(&X_io);
	// b meets a (index 0); c meets the middle entry a (index 1 of [b a]);
	// d meets the middle entry c (index 1 of [b c a]).
	EXPECT_EQ(slotNames(X_map, 3), Names({"b", "d", "c", "a"}));
}

TEST_F(VariantMapTest, PositionsCompareAsUnsignedNumbers) {
	cMapIO X_io;
	// Read as signed 32-bit numbers, 0x80000000 and 0xFFFFFFF0 would be negative and sort before
	// 5.
	X_io.add(1, 0x80000000u, "high");
	X_io.add(1, 5, "low");
	X_io.add(1, 0xFFFFFFF0u, "top");
	cVariantMap X_map(&X_io);
	EXPECT_EQ(slotNames(X_map, 1), Names({"low", "high", "top"}));
}

TEST_F(VariantMapTest, UnplacedAndOutOfSpeciesCodesShareSlotZero) {
	cMapIO X_io;
	X_io.add(-1, 30, "neg");
	X_io.add(0, 20, "zero");
	X_io.add(27, 10, "beyond"); // human codes end at 26
	X_io.add(26, 10, "mt");
	cVariantMap X_map(&X_io);
	// The slot is sorted by position across its codes: 10 from code 27, 20 from code 0, 30 from
	// code -1.
	EXPECT_EQ(slotNames(X_map, 0), Names({"beyond", "zero", "neg"}));
	EXPECT_EQ(slotNames(X_map, 26), Names({"mt"}));
	EXPECT_EQ(cVariantMap::slotOf(-5), 0);
	EXPECT_EQ(cVariantMap::slotOf(26), 26);
	EXPECT_EQ(cVariantMap::slotOf(27), 0);
}

TEST_F(VariantMapTest, DogCodesUpTo41HaveTheirOwnSlots) {
	applySpecies("dog");
	ASSERT_EQ(OPT.N_maxChr, 41);
	cMapIO X_io;
	X_io.add(41, 7, "mt2");
	X_io.add(41, 3, "mt1");
	X_io.add(38, 1, "auto38");
	X_io.add(39, 1, "x");
	OPT.B_verbose = 1;
	{
		cVariantMap X_map(&X_io);
		EXPECT_EQ(slotNames(X_map, 41), Names({"mt1", "mt2"}));
		EXPECT_EQ(slotNames(X_map, 38), Names({"auto38"}));
		EXPECT_TRUE(slotNames(X_map, 0).empty());
	}
	// Slots without variants get no line, and the codes are written by their dog names: 39 as X,
	// 41 as MT.
	EXPECT_EQ(readText(mapFile()), "38\tauto38[1]\nX\tx[1]\nMT\tmt1[3]\tmt2[7]\n");
}

TEST_F(VariantMapTest, SortedInputGivesUpwardIndices) {
	cMapIO X_io;
	for (uint32_t i = 0; i < 5; i++) X_io.add(1, 100 + i, "a" + std::to_string(i));
	for (uint32_t i = 0; i < 4; i++) X_io.add(2, 10 + i, "b" + std::to_string(i));
	cVariantMap X_map(&X_io);
	EXPECT_EQ(slotIndices(X_map, 1), std::vector<uint32_t>({0, 1, 2, 3, 4}));
	// Indices count through the whole dataset, not per chromosome: chromosome 2 starts at 5, after
	// the five variants of chromosome 1.
	EXPECT_EQ(slotIndices(X_map, 2), std::vector<uint32_t>({5, 6, 7, 8}));
}

TEST_F(VariantMapTest, RandomDistinctPositionsMatchASortByPosition) {
	std::mt19937          X_rng(17);
	std::vector<uint32_t> Na_pos(600);
	// Positions are distinct because ties are placed by the map's search and need not match the
	// sort below. The largest, 599 * 7919 + 3 = 4743484, fits easily.
	for (uint32_t i = 0; i < Na_pos.size(); i++) Na_pos[i] = i * 7919u + 3u;
	std::shuffle(Na_pos.begin(), Na_pos.end(), X_rng);
	cMapIO X_io;
	// Remainders 0 to 27 less one give the codes -1 to 26: both unplaced codes and the human
	// chromosomes.
	for (uint32_t i = 0; i < Na_pos.size(); i++) X_io.add((int32_t)(X_rng() % 28) - 1, Na_pos[i], std::to_string(i));
	cVariantMap     X_map(&X_io);
	const uint32_t* Na_cnt = nullptr;
	uint32_t**      Na_idx = X_map.getVariantIndexLists(&Na_cnt);
	for (int32_t c = 0; c <= OPT.N_maxChr; c++) {
		std::vector<uint32_t> Na_want;
		for (uint32_t j = 0; j < X_io.Xa_vrt.size(); j++)
			if (cVariantMap::slotOf(X_io.Xa_vrt[j].N_chr) == c) Na_want.push_back(j);
		std::sort(Na_want.begin(), Na_want.end(),
		          [&](uint32_t a, uint32_t b) { return X_io.Xa_vrt[a].N_pos < X_io.Xa_vrt[b].N_pos; });
		EXPECT_EQ(std::vector<uint32_t>(Na_idx[c], Na_idx[c] + Na_cnt[c]), Na_want) << "slot " << c;
	}
}

TEST_F(VariantMapTest, VerboseWritesTheMapFileAndLogsIt) {
	cMapIO X_io;
	fillMixed(X_io);
	OPT.B_verbose = 1;
	// OPT.B_verbose alone gives the file, as the dog test shows; the log lines are checked here
	// too, so the settings get the verbose flag as well.
	X_settings.verbose(true);
	testing::internal::CaptureStderr();
	{ cVariantMap X_map(&X_io); }
	std::string S_err = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_err.find("Mapping status is exported to [" + S_prefix + ".variant.map.res]"), std::string::npos);
	EXPECT_NE(S_err.find("LOG [init] Variant categorization took ["), std::string::npos);
	EXPECT_LT(S_err.find("Mapping status"), S_err.find("Variant categorization"));
	EXPECT_EQ(readText(mapFile()), "Un\tv12[50]\tv05[100]\n"
	                              "1\tv06[1000]\tv02[3000]\tv11[5000]\tv04[5000]\tv01[5000]\tv09[9000]\n"
	                              "2\tv14[100]\tv08[6000]\tv10[7000]\tv03[7000]\n"
	                              "22\tv13[300]\tv07[400]\n");
}

TEST_F(VariantMapTest, WithoutVerboseNothingIsWrittenOrLogged) {
	cMapIO X_io;
	fillMixed(X_io);
	testing::internal::CaptureStderr();
	{ cVariantMap X_map(&X_io); }
	std::string S_err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(S_err.find("Mapping status"), std::string::npos);
	EXPECT_EQ(S_err.find("Variant categorization"), std::string::npos);
	EXPECT_NE(access(mapFile().c_str(), F_OK), 0);
}

TEST_F(VariantMapTest, EmptyDatasetAndDefaultMapHaveZeroCounts) {
	cMapIO      X_io;
	cVariantMap X_built(&X_io);
	cVariantMap X_default;
	for (cVariantMap* X_map : {&X_built, &X_default}) {
		const uint32_t* Na_cnt = nullptr;
		X_map->getVariantIndexLists(&Na_cnt);
		// The limit is N_SLOTS, not OPT.N_maxChr: slots above the last code of the species need a
		// zero count too.
		for (int32_t c = 0; c < cVariantMap::N_SLOTS; c++) EXPECT_EQ(Na_cnt[c], 0u) << c;
	}
	// The list of slots exists even in a default map and can be indexed; it is the entry for the
	// slot that is null.
	EXPECT_EQ(X_default.getVariantPointerLists()[1], nullptr);
}

} // namespace

}  // namespace TESSIR_TEST_FILE
