#include "utils/comb.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "frame/common.h"

cComb::cComb() {}

cComb::cComb(uint32_t N_k, int32_t N_n) {
	init(N_k, N_n);
}

cComb::~cComb() {
	delete[] Na_cur;
}

void cComb::init(uint32_t N_kIn, int32_t N_nIn) {
	N_k = N_kIn;
	N_n = N_nIn;
	errno  = 0;
	Na_cur = new (std::nothrow) int32_t[N_k ? N_k : 1];
	if (!Na_cur)
		halt("init", FAIL_MEMALLOC_W_SYSMSG, (long long)N_k * 4, "utils/comb", __LINE__, strerror(errno ? errno : ENOMEM));
	for (uint32_t i = 0; i < N_k; i++) Na_cur[i] = (int32_t)i;
}

bool cComb::_hasCurrent() const {
	// The empty selection has exactly one combination, handed out once.
	if (N_k == 0) return !B_doneEmpty && N_n >= 0;
	return (int64_t)Na_cur[N_k - 1] < (int64_t)N_n;
}

void cComb::_advance() {
	if (N_k == 0) {
		B_doneEmpty = true;
		return;
	}
	// Rightmost position still below its largest value n - k + p.
	int64_t p = (int64_t)N_k - 1;
	while (p > 0 && (int64_t)Na_cur[p] >= (int64_t)N_n - (int64_t)N_k + p) p--;
	// When none is left, position 0 is raised all the same, which carries the
	// last index to n and ends the enumeration.
	Na_cur[p]++;
	for (uint32_t q = (uint32_t)p + 1; q < N_k; q++) Na_cur[q] = Na_cur[q - 1] + 1;
}

int32_t cComb::get(int32_t N_count, int32_t* Na_out, uint32_t N_stride) {
	if (!Na_cur) haltMsg("get", "cComb was not initialized!");
	if (N_stride == 0) N_stride = N_k;
	int32_t N_done = 0;
	while (N_done < N_count && _hasCurrent()) {
		if (N_k) memcpy(Na_out + (size_t)N_done * N_stride, Na_cur, N_k * sizeof(int32_t));
		_advance();
		N_done++;
	}
	return N_done;
}
