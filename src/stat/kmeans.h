// k-means clustering by Lloyd's iteration, observation by observation.
#pragma once
#include <cstdint>

// Cluster indices (0 .. K-1) of the N_obs observations Ra_data[i] (each of
// N_dim values), in a new 16-byte-aligned array the caller frees with free().
// Observation i starts in cluster i mod K.  Each pass sets every centroid to
// the mean of its members, then moves each observation, in index order, to
// the centroid strictly nearer than its own (squared Euclidean distance; the
// first of equally near others); passes repeat until none moves.  A cluster
// that loses every member keeps a NaN centroid and is never chosen again, so
// fewer than K clusters may be returned.  K = 0 halts.
int32_t* kmeans(const double* const* Ra_data, uint32_t N_dim, uint32_t N_obs, uint32_t N_K);

// The same for scalar observations Ra_values[0 .. N_obs-1].
int32_t* kmeans(const double* Ra_values, uint32_t N_obs, uint32_t N_K);
