#include <gtest/gtest.h>

#include "utils/disjoint_sets.h"

namespace TESSIR_TEST_FILE {

// Joined in any order, a set is named by its smallest index; a join within
// one set changes nothing.
TEST(DisjointSets, SetsAreNamedByTheirSmallestIndex) {
	cDisjointSets X(6);
	EXPECT_TRUE(X.join(5, 3));
	EXPECT_TRUE(X.join(4, 5));
	EXPECT_FALSE(X.join(3, 4));
	EXPECT_TRUE(X.join(1, 0));
	const uint32_t Na_expected[] = {0, 0, 2, 3, 3, 3};
	for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(X.root(k), Na_expected[k]) << "index " << k;
	EXPECT_EQ(X.add(), 6u);
	EXPECT_EQ(X.root(6), 6u);
	EXPECT_TRUE(X.join(6, 4));
	EXPECT_EQ(X.root(6), 3u);
}

} // namespace TESSIR_TEST_FILE
