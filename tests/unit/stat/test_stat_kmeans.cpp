// k-means: the small worked example, an emptied cluster, K = 0, and random
// datasets against R's kmeans(algorithm = "Lloyd") started from the centroids
// of the i mod K partition (tests/data/stat/kmeans_lloyd.tsv, written by
// make_variate_fixtures.R).
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "stat/kmeans.h"
#include "stat_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

std::vector<int32_t> toVector(int32_t* Na_cl, uint32_t N_obs) {
	std::vector<int32_t> Na(Na_cl, Na_cl + N_obs);
	free(Na_cl);
	return Na;
}

std::vector<int32_t> kmeans1d(const std::vector<double>& Ra, uint32_t N_K) {
	return toVector(kmeans(Ra.data(), (uint32_t)Ra.size(), N_K), (uint32_t)Ra.size());
}

// The same values as one-dimensional observations of the general form.
std::vector<int32_t> kmeansRows(const std::vector<double>& Ra, uint32_t N_dim, uint32_t N_K) {
	uint32_t N_obs = (uint32_t)(Ra.size() / N_dim);
	std::vector<const double*> Ra_rows;
	for (uint32_t i = 0; i < N_obs; i++) Ra_rows.push_back(Ra.data() + (size_t)i * N_dim);
	return toVector(kmeans(Ra_rows.data(), N_dim, N_obs, N_K), N_obs);
}

} // namespace

TEST(Kmeans, SmallExamples) {
	struct Case {
		std::vector<double>  Ra_x;
		uint32_t             N_K;
		std::vector<int32_t> Na_want;
	};
	for (const Case& X : {
	         // The last observation never moves: its start cluster is the answer.
	         Case{{0, 0.1, 10, 10.1}, 2, {0, 0, 1, 1}},
	         // Cluster 1 ({0, 10}, centroid 5) loses both members in the first
	         // pass and is never chosen again.
	         Case{{-1, 0, 9, 1, 10, 11}, 3, {0, 0, 2, 0, 2, 2}},
	         Case{{3, 1, 2}, 1, {0, 0, 0}},
	         // More clusters than observations: the extra ones start empty.
	         Case{{5, 7}, 4, {0, 1}},
	     }) {
		EXPECT_EQ(kmeans1d(X.Ra_x, X.N_K), X.Na_want);
		EXPECT_EQ(kmeansRows(X.Ra_x, 1, X.N_K), X.Na_want);
	}
}

TEST(Kmeans, MatchesLloydInR) {
	size_t N_compared = 0;
	for (const auto& r : loadStatFixture("kmeans_lloyd.tsv")) {
		if (r.str("cluster") == "NA") continue; // R refused an emptied cluster
		uint32_t             N_dim = (uint32_t)r.num("dims"), N_K = (uint32_t)r.num("k");
		std::vector<double>  Ra_x  = r.list("data");
		std::vector<int32_t> Na_want;
		for (double c : r.list("cluster")) Na_want.push_back((int32_t)c);
		ASSERT_EQ(Ra_x.size(), Na_want.size() * N_dim);
		EXPECT_EQ(kmeansRows(Ra_x, N_dim, N_K), Na_want) << "case " << r.str("case");
		if (N_dim == 1) {
			EXPECT_EQ(kmeans1d(Ra_x, N_K), Na_want) << "case " << r.str("case");
		}
		N_compared++;
	}
	EXPECT_GE(N_compared, 80u);
}

TEST(Kmeans, NoClustersHalts) {
	const double Ra_x[] = {1, 2};
	EXPECT_EXIT(kmeans(Ra_x, 2, 0), ::testing::ExitedWithCode(1), "number of clusters");
}

}  // namespace TESSIR_TEST_FILE
