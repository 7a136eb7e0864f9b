// Disjoint sets of the indices 0, 1, ... (union-find with path halving).
// Each set is named by its smallest index, so that the names do not depend
// on the order in which the sets were joined.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

class cDisjointSets {
public:
	// The sets {0}, {1}, ..., {N - 1}.
	explicit cDisjointSets(uint32_t N = 0) : Na_up(N) {
		for (uint32_t k = 0; k < N; k++) Na_up[k] = k;
	}
	// A new set of the next index alone; that index.
	uint32_t add() {
		Na_up.push_back((uint32_t)Na_up.size());
		return (uint32_t)Na_up.size() - 1;
	}
	// The name of k's set: its smallest index.
	uint32_t root(uint32_t k) {
		while (Na_up[k] != k) k = Na_up[k] = Na_up[Na_up[k]];
		return k;
	}
	// One set of a's and b's; false when they were one already.
	bool join(uint32_t a, uint32_t b) {
		a = root(a), b = root(b);
		if (a == b) return false;
		Na_up[std::max(a, b)] = std::min(a, b);
		return true;
	}

private:
	std::vector<uint32_t> Na_up; // per index, a smaller index of its set, or itself at the root
};
