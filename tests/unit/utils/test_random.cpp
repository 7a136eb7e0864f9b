#include "test_paths.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "utils/random.h"

namespace TESSIR_TEST_FILE {

namespace {

// Keys of tests/data/random/make_mt19937_by_array.py.
std::vector<uint32_t> keyOf(const std::string& S_case) {
	if (S_case == "ref") return {0x123, 0x234, 0x345, 0x456};
	if (S_case == "one") return {5489};
	std::vector<uint32_t> Na_key;
	for (uint32_t i = 0; i < 700; i++) Na_key.push_back(i * 2654435761U + 12345U);
	return Na_key;
}

struct ByArrayRow {
	std::string S_case;
	int         N_idx;
	uint32_t    N_val;
};

std::vector<ByArrayRow> loadByArray() {
	std::ifstream H_in(std::string(testDataDir()) + "/random/mt19937_by_array.tsv");
	std::vector<ByArrayRow> Xa_rows;
	std::string S_line;
	std::getline(H_in, S_line); // header
	while (std::getline(H_in, S_line)) {
		std::istringstream H_ls(S_line);
		ByArrayRow X;
		unsigned long N_val;
		H_ls >> X.S_case >> X.N_idx >> N_val;
		X.N_val = (uint32_t)N_val;
		Xa_rows.push_back(X);
	}
	return Xa_rows;
}

} // namespace

TEST(TessirRandom, SeedFormMatchesStdMt19937) {
	// std::mt19937 is an independent implementation of the same seeding and
	// recurrence; 2000 draws cross the regeneration of the state three times.
	for (uint32_t N_seed : {0U, 1U, 4357U, 5489U, 19650218U, 0xFFFFFFFFU}) {
		SCOPED_TRACE(N_seed);
		std::mt19937 X_ref(N_seed);
		cTessirRandom::setSeed(N_seed);
		for (int i = 0; i < 2000; i++) ASSERT_EQ(cTessirRandom::genUint32(), (uint32_t)X_ref()) << "draw " << i;
	}
}

TEST(TessirRandom, PublishedValuesOfSeed5489) {
	cTessirRandom::setSeed(5489);
	const uint32_t Na_first[] = {3499211612U, 581869302U, 3890346734U, 3586334585U, 545404204U};
	for (uint32_t N_exp : Na_first) EXPECT_EQ(cTessirRandom::genUint32(), N_exp);
	// The C++ standard fixes the 10000th output of a default-seeded mt19937.
	cTessirRandom::setSeed(5489);
	uint32_t N_last = 0;
	for (int i = 0; i < 10000; i++) N_last = cTessirRandom::genUint32();
	EXPECT_EQ(N_last, 4123659995U);
}

TEST(TessirRandom, SecondSeedingEntryIsTheSame) {
	cTessirRandom::setSeed(777);
	uint32_t N_a = cTessirRandom::genUint32();
	cTessirRandom::init(777);
	EXPECT_EQ(cTessirRandom::genUint32(), N_a);
}

TEST(TessirRandom, ArraySeedingMatchesReferenceTable) {
	std::vector<ByArrayRow> Xa_rows = loadByArray();
	ASSERT_EQ(Xa_rows.size(), 99u);
	std::map<std::string, std::vector<uint32_t>> X_drawn;
	for (const ByArrayRow& X : Xa_rows) {
		std::vector<uint32_t>& Na_out = X_drawn[X.S_case];
		if (Na_out.empty()) {
			std::vector<uint32_t> Na_key = keyOf(X.S_case);
			cTessirRandom::setSeedByArray(Na_key.data(), Na_key.size());
			for (int i = 0; i < 2000; i++) Na_out.push_back(cTessirRandom::genUint32());
		}
		EXPECT_EQ(Na_out[X.N_idx], X.N_val) << X.S_case << " draw " << X.N_idx;
	}
	EXPECT_EQ(X_drawn.size(), 3u);
}

TEST(TessirRandom, FirstDrawWithoutSeedingUsesSeed5489) {
	// A fresh process is needed: the threadsafe style re-runs the binary for
	// this test alone, so no other test has seeded the shared state.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
		{
			uint32_t N_first = cTessirRandom::genUint32();
			exit(N_first == 3499211612U ? 0 : 2);
		},
		::testing::ExitedWithCode(0), "");
}

TEST(TessirRandom, DerivedDrawsFollowTheRawOutput) {
	std::mt19937 X_ref(2024);
	cTessirRandom::setSeed(2024);
	for (int i = 0; i < 200; i++) {
		uint32_t N_raw = (uint32_t)X_ref();
		switch (i % 6) {
		case 0: EXPECT_EQ(cTessirRandom::genInt31(), N_raw >> 1); break;
		case 1: EXPECT_EQ(cTessirRandom::genInt(1000), N_raw % 1000); break;
		case 2: EXPECT_EQ(cTessirRandom::genReal(), N_raw / 4294967295.0); break;
		case 3: EXPECT_EQ(cTessirRandom::genRealCO(), N_raw / 4294967296.0); break;
		case 4: EXPECT_EQ(cTessirRandom::genRealOO(), (N_raw + 0.5) / 4294967296.0); break;
		case 5: EXPECT_EQ(cTessirRandom::genRealF(), (float)(N_raw / 4294967295.0)); break;
		}
	}
}

TEST(TessirRandom, RealIntervalEnds) {
	struct {
		uint32_t N_raw;
		double   R_closed, R_co;
	} Xa_cases[] = {
		{0U, 0.0, 0.0},
		{0xFFFFFFFFU, 1.0, 4294967295.0 / 4294967296.0},
		{0x80000000U, 2147483648.0 / 4294967295.0, 0.5},
	};
	for (const auto& X : Xa_cases) {
		EXPECT_EQ(cTessirRandom::toRealClosed(X.N_raw), X.R_closed);
		EXPECT_EQ(cTessirRandom::toRealCO(X.N_raw), X.R_co);
		EXPECT_GT(cTessirRandom::toRealOO(X.N_raw), 0.0);
		EXPECT_LT(cTessirRandom::toRealOO(X.N_raw), 1.0);
	}
	EXPECT_LT(cTessirRandom::toRealCO(0xFFFFFFFFU), 1.0);
}

TEST(TessirRandom, GenIntBounds) {
	cTessirRandom::setSeed(99);
	for (int i = 0; i < 1000; i++) EXPECT_EQ(cTessirRandom::genInt(1), 0u);
	for (int i = 0; i < 1000; i++) EXPECT_LT(cTessirRandom::genInt(7), 7u);
}

TEST(TessirRandomDeathTest, GenIntOfEmptyRangeHalts) {
	EXPECT_EXIT(cTessirRandom::genInt(0), ::testing::ExitedWithCode(1), "empty range");
}

TEST(TessirRandom, InstanceLifecycle) {
	cTessirRandom* X_a = cTessirRandom::getInstance();
	EXPECT_EQ(cTessirRandom::getInstance(), X_a);
	cTessirRandom::destroyInstance();
	cTessirRandom::destroyInstance(); // second call finds nothing to delete
	EXPECT_NE(cTessirRandom::getInstance(), nullptr);
	// The state outlives the instance.
	cTessirRandom::setSeed(5);
	uint32_t N_a = cTessirRandom::genUint32();
	cTessirRandom::destroyInstance();
	cTessirRandom::setSeed(5);
	EXPECT_EQ(cTessirRandom::genUint32(), N_a);
}

// The seeds of keyed streams against tests/data/random/make_keyed_stream_seed.py,
// which computes FNV-1a 64 and splitmix64 apart from this code (and checks
// both on their published values): the same seed and key give the same
// stream everywhere, and a key's case, a seed or one letter changes it.
TEST(KeyedStreamSeed, MatchesReferenceTable) {
	std::ifstream H_in(std::string(testDataDir()) + "/random/keyed_stream_seed.tsv");
	std::string   S_line;
	std::getline(H_in, S_line); // header
	std::map<uint64_t, std::string> Xm_seen;
	int N_rows = 0;
	while (std::getline(H_in, S_line)) {
		size_t      N_tab1 = S_line.find('\t'), N_tab2 = S_line.rfind('\t');
		uint32_t    N_seed = (uint32_t)std::stoul(S_line.substr(0, N_tab1));
		std::string S_key  = S_line.substr(N_tab1 + 1, N_tab2 - N_tab1 - 1);
		uint64_t    N_want = std::stoull(S_line.substr(N_tab2 + 1), nullptr, 16);
		uint64_t    N_got  = keyedStreamSeed(N_seed, S_key);
		EXPECT_EQ(N_got, N_want) << N_seed << " [" << S_key << "]";
		EXPECT_TRUE(Xm_seen.emplace(N_got, S_line).second) << "two rows share a stream: " << S_line;
		N_rows++;
	}
	EXPECT_EQ(N_rows, 10);
}

}  // namespace TESSIR_TEST_FILE
