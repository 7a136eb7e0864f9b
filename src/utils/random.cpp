/*
 * Draws pseudo-random numbers from one process-wide block of 624 words and derives seeds for
 * separate keyed streams. Seeding fills the block and marks it used up, so the next draw
 * regenerates all of it; each draw then tempers one word and advances the index, and the integer
 * and real variants reshape that output. The state lives at file scope, not in the singleton
 * object. The keyed seed functions neither read nor change it.
 */
#include "utils/random.h"

#include "frame/common.h"

namespace {
const int      MT_N          = 624;
const int      MT_M          = 397;
const uint32_t MT_MATRIX_A   = 0x9908b0dfU;
const uint32_t MT_UPPER_MASK = 0x80000000U;
const uint32_t MT_LOWER_MASK = 0x7fffffffU;
// Seed the reference generator uses when drawn from before any seeding.
const uint32_t MT_DEFAULT_SEED = 5489U;

uint32_t Na_mt[MT_N];
// MT_N + 1 marks a state that was never seeded.
int N_mti = MT_N + 1;

cTessirRandom* X_instance = nullptr;

uint32_t _twistPair(uint32_t N_hi, uint32_t N_lo, uint32_t N_far) {
	uint32_t N_y = (N_hi & MT_UPPER_MASK) | (N_lo & MT_LOWER_MASK);
	return N_far ^ (N_y >> 1) ^ ((N_y & 1U) ? MT_MATRIX_A : 0U);
}

void _regenerate() {
	if (N_mti == MT_N + 1) cTessirRandom::setSeed(MT_DEFAULT_SEED);
	int k = 0;
	// The source word lies 397 ahead, so the pass is split where that index would wrap: from k =
	// 227 on it reads words already renewed in this pass, starting with word 0.
	for (; k < MT_N - MT_M; k++) Na_mt[k] = _twistPair(Na_mt[k], Na_mt[k + 1], Na_mt[k + MT_M]);
	for (; k < MT_N - 1; k++) Na_mt[k] = _twistPair(Na_mt[k], Na_mt[k + 1], Na_mt[k + MT_M - MT_N]);
	Na_mt[MT_N - 1] = _twistPair(Na_mt[MT_N - 1], Na_mt[0], Na_mt[MT_M - 1]);
	N_mti           = 0;
}

uint32_t _temper(uint32_t N_y) {
	N_y ^= N_y >> 11;
	N_y ^= (N_y << 7) & 0x9d2c5680U;
	N_y ^= (N_y << 15) & 0xefc60000U;
	N_y ^= N_y >> 18;
	return N_y;
}
} // namespace

namespace {

// One step of the splitmix64 generator from the state N_x.
uint64_t _splitmix64(uint64_t N_x) { return splitmixFinal(N_x + 0x9e3779b97f4a7c15ULL); }

uint64_t _fnv1a64(const std::string& S) {
	uint64_t N_hash = 14695981039346656037ULL;
	// Bytes are taken as unsigned, so characters above 127 hash alike whether or not plain char is
	// signed.
	for (unsigned char c : S) N_hash = (N_hash ^ c) * 1099511628211ULL;
	return N_hash;
}

} // namespace

uint64_t splitmixFinal(uint64_t N_x) {
	N_x = (N_x ^ (N_x >> 30)) * 0xbf58476d1ce4e5b9ULL;
	N_x = (N_x ^ (N_x >> 27)) * 0x94d049bb133111ebULL;
	return N_x ^ (N_x >> 31);
}

uint64_t keyedStreamSeed(uint32_t N_seed, const std::string& S_key) {
	return _splitmix64(_fnv1a64(S_key) ^ _splitmix64(N_seed));
}

cTessirRandom* cTessirRandom::getInstance() {
	if (!X_instance) X_instance = new cTessirRandom();
	return X_instance;
}

void cTessirRandom::destroyInstance() {
	// The generator state stays untouched, so later draws continue the same sequence.
	delete X_instance;
	X_instance = nullptr;
}

void cTessirRandom::setSeed(uint32_t N_seed) {
	Na_mt[0] = N_seed;
	for (int i = 1; i < MT_N; i++) Na_mt[i] = 1812433253U * (Na_mt[i - 1] ^ (Na_mt[i - 1] >> 30)) + (uint32_t)i;
	N_mti = MT_N;
}

void cTessirRandom::init(uint32_t N_seed) {
	setSeed(N_seed);
}

void cTessirRandom::setSeedByArray(const uint32_t* Na_key, size_t N_key) {
	setSeed(19650218U);
	if (!Na_key || N_key == 0) return;
	int    i = 1;
	size_t j = 0;
	// Runs max(624, N_key) rounds, so a short key is cycled and a long one is still read to its
	// end.
	for (size_t k = (MT_N > N_key ? (size_t)MT_N : N_key); k; k--) {
		Na_mt[i] = (Na_mt[i] ^ ((Na_mt[i - 1] ^ (Na_mt[i - 1] >> 30)) * 1664525U)) + Na_key[j] + (uint32_t)j;
		i++;
		j++;
		if (i >= MT_N) {
			// Word 0 takes the last word's value because the next round, at i = 1, mixes in
			// Na_mt[i - 1].
			Na_mt[0] = Na_mt[MT_N - 1];
			i        = 1;
		}
		if (j >= N_key) j = 0;
	}
	for (int k = MT_N - 1; k; k--) {
		Na_mt[i] = (Na_mt[i] ^ ((Na_mt[i - 1] ^ (Na_mt[i - 1] >> 30)) * 1566083941U)) - (uint32_t)i;
		i++;
		if (i >= MT_N) {
			Na_mt[0] = Na_mt[MT_N - 1];
			i        = 1;
		}
	}
	// Guarantees a non-zero initial state.
	Na_mt[0] = 0x80000000U;
}

uint32_t cTessirRandom::genUint32() {
	if (N_mti >= MT_N) _regenerate();
	return _temper(Na_mt[N_mti++]);
}

uint32_t cTessirRandom::genInt31() {
	return genUint32() >> 1;
}

uint32_t cTessirRandom::genInt(uint32_t N_max) {
	getInstance();
	// A modulo by zero would crash the process without a word.
	if (N_max == 0) haltMsg("genInt", "SYSERR : Random integer requested from an empty range [0, 0)");
	// Takes one output whatever N_max is, so changing a range does not shift later draws.
	return genUint32() % N_max;
}

double cTessirRandom::genReal() {
	return toRealClosed(genUint32());
}

float cTessirRandom::genRealF() {
	return (float)genReal();
}

double cTessirRandom::genRealCO() {
	return toRealCO(genUint32());
}

double cTessirRandom::genRealOO() {
	return toRealOO(genUint32());
}
