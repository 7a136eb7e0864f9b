#include "stat/kmeans.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dev/memmgr.h"
#include "frame/common.h"
#include "linalg/matrix_kernels.h"

namespace {

// The member lists of the clusters, in the order members joined, as doubly
// linked lists over the observation indices (-1 ends a list).
class cClusterMembers {
public:
	cClusterMembers(uint32_t N_K, uint32_t N_obs) {
		size_t N_bytes = (2 * (size_t)N_K + 2 * (size_t)N_obs) * sizeof(int32_t);
		errno          = 0;
		Na_block       = (int32_t*)malloc(N_bytes ? N_bytes : 1);
		if (!Na_block) halt("kmeans", FAIL_MEMALLOC_W_SYSMSG, N_bytes, "util", __LINE__, strerror(errno ? errno : ENOMEM));
		Na_head = Na_block;
		Na_tail = Na_head + N_K;
		Na_prev = Na_tail + N_K;
		Na_next = Na_prev + N_obs;
		for (uint32_t k = 0; k < N_K; k++) Na_head[k] = Na_tail[k] = -1;
	}
	~cClusterMembers() { free(Na_block); }
	cClusterMembers(const cClusterMembers&)            = delete;
	cClusterMembers& operator=(const cClusterMembers&) = delete;

	void append(uint32_t k, int32_t i) {
		Na_prev[i] = Na_tail[k];
		Na_next[i] = -1;
		if (Na_tail[k] < 0)
			Na_head[k] = i;
		else
			Na_next[Na_tail[k]] = i;
		Na_tail[k] = i;
	}
	void remove(uint32_t k, int32_t i) {
		if (Na_prev[i] < 0)
			Na_head[k] = Na_next[i];
		else
			Na_next[Na_prev[i]] = Na_next[i];
		if (Na_next[i] < 0)
			Na_tail[k] = Na_prev[i];
		else
			Na_prev[Na_next[i]] = Na_prev[i];
	}
	int32_t first(uint32_t k) const { return Na_head[k]; }
	int32_t next(int32_t i) const { return Na_next[i]; }

private:
	int32_t* Na_block;
	int32_t *Na_head, *Na_tail, *Na_prev, *Na_next;
};

template <typename Obs>
double _dist2(const Obs& X_obs, uint32_t i, const double* Ra_centre, uint32_t N_dim) {
	const double* Ra_x = X_obs(i);
	double        d    = 0.0;
	for (uint32_t j = 0; j < N_dim; j++) d += (Ra_x[j] - Ra_centre[j]) * (Ra_x[j] - Ra_centre[j]);
	return d;
}

// Centroid k = mean of its members; the mean of no members is NaN.
template <typename Obs>
void _centroid(const Obs& X_obs, const cClusterMembers& X_mem, uint32_t k, double* Ra_centre, uint32_t N_dim) {
	for (uint32_t j = 0; j < N_dim; j++) Ra_centre[j] = 0.0;
	uint32_t N_count = 0;
	for (int32_t i = X_mem.first(k); i >= 0; i = X_mem.next(i), N_count++)
		for (uint32_t j = 0; j < N_dim; j++) Ra_centre[j] += X_obs(i)[j];
	for (uint32_t j = 0; j < N_dim; j++) Ra_centre[j] /= N_count;
}

// One pass of reassignment against fixed centroids; the number moved.
template <typename Obs>
uint32_t _reassign(const Obs& X_obs, cClusterMembers& X_mem, double** Ra_centre, int32_t* Na_cl, uint32_t N_dim,
                   uint32_t N_obs, uint32_t N_K) {
	uint32_t N_moved = 0;
	for (uint32_t i = 0; i < N_obs; i++) {
		int32_t N_best = Na_cl[i];
		double  R_best = _dist2(X_obs, i, Ra_centre[N_best], N_dim);
		for (uint32_t k = 0; k < N_K; k++) {
			double d = _dist2(X_obs, i, Ra_centre[k], N_dim);
			if (d < R_best) {
				R_best = d;
				N_best = (int32_t)k;
			}
		}
		if (N_best == Na_cl[i]) continue;
		X_mem.remove(Na_cl[i], i);
		X_mem.append(N_best, i);
		Na_cl[i] = N_best;
		N_moved++;
	}
	return N_moved;
}

template <typename Obs>
int32_t* _kmeans(const Obs& X_obs, uint32_t N_dim, uint32_t N_obs, uint32_t N_K) {
	// i mod K below is a division by K.
	if (N_K == 0) haltMsg("kmeans", "The number of clusters should be at least 1");
	int32_t* Na_cl = (int32_t*)_sseAlloc("kmeans", _checkedBytes("kmeans", N_obs, sizeof(int32_t)), "util", __LINE__);
	cClusterMembers X_mem(N_K, N_obs);
	for (uint32_t i = 0; i < N_obs; i++) {
		Na_cl[i] = (int32_t)(i % N_K);
		X_mem.append(Na_cl[i], i);
	}
	if (N_obs == 0) return Na_cl;
	double** Ra_centre = _sseEmptyMatrix(N_K, N_dim);
	do {
		for (uint32_t k = 0; k < N_K; k++) _centroid(X_obs, X_mem, k, Ra_centre[k], N_dim);
	} while (_reassign(X_obs, X_mem, Ra_centre, Na_cl, N_dim, N_obs, N_K) > 0);
	deallocMatrix(Ra_centre, N_K, true);
	return Na_cl;
}

} // namespace

int32_t* kmeans(const double* const* Ra_data, uint32_t N_dim, uint32_t N_obs, uint32_t N_K) {
	return _kmeans([Ra_data](uint32_t i) { return Ra_data[i]; }, N_dim, N_obs, N_K);
}

int32_t* kmeans(const double* Ra_values, uint32_t N_obs, uint32_t N_K) {
	return _kmeans([Ra_values](uint32_t i) { return Ra_values + i; }, 1, N_obs, N_K);
}
