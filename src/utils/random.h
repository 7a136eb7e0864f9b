// Process-wide Mersenne Twister (MT19937) random-number source, and the seeds
// of random streams of their own.
//
// One generator state is shared by the whole process; it is not locked, so
// draws must come from one thread at a time.  Drawing before any seeding
// gives the sequence of seed 5489, as the reference generator does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The 64-bit seed of a random stream fixed by a run's seed and a key (a
// gene's name) alone, so that what draws from it does not depend on what
// else the run draws, nor in which order: the key's 64-bit FNV-1a hash,
// xor-ed with the seed passed through the splitmix64 finaliser, passed
// through that finaliser again.  Both steps are fixed arithmetic, so a seed
// and a key give the same stream in every build and on every platform (which
// std::hash does not promise); keys or seeds that differ in one bit give
// unrelated streams.
uint64_t keyedStreamSeed(uint32_t N_seed, const std::string& S_key);
// The finaliser of the splitmix64 generator (Steele, Lea and Flood 2014): a
// bijection of 64-bit words whose every output bit depends on every input
// bit, the same in every build.
uint64_t splitmixFinal(uint64_t N_x);

class cTessirRandom {
public:
	virtual ~cTessirRandom() = default;

	// The instance, created on first use.
	static cTessirRandom* getInstance();
	// Deletes the instance when there is one.
	static void destroyInstance();

	// Seeds the shared state.
	static void setSeed(uint32_t N_seed);
	// Same as setSeed.
	static void init(uint32_t N_seed);
	// Seeds from a key array, the reference generator's array initialisation.
	static void setSeedByArray(const uint32_t* Na_key, size_t N_key);

	// Next raw 32-bit output.
	static uint32_t genUint32();
	// Next output shifted right by one: [0, 2^31).
	static uint32_t genInt31();
	// Next output modulo N_max, in [0, N_max); N_max must be at least 1.
	static uint32_t genInt(uint32_t N_max);
	// Next output mapped to [0, 1], both ends included.
	static double genReal();
	// genReal in single precision.
	static float genRealF();
	// Next output mapped to [0, 1).
	static double genRealCO();
	// Next output mapped to (0, 1).
	static double genRealOO();

	// Maps of one 32-bit output onto the real intervals above.
	// Division, not a product with the reciprocal, so that the largest output
	// maps to exactly 1.
	static double toRealClosed(uint32_t N_val) { return N_val / 4294967295.0; }
	static double toRealCO(uint32_t N_val) { return N_val / 4294967296.0; }
	static double toRealOO(uint32_t N_val) { return ((double)N_val + 0.5) / 4294967296.0; }

private:
	cTessirRandom() = default;
	cTessirRandom(const cTessirRandom&)            = delete;
	cTessirRandom& operator=(const cTessirRandom&) = delete;
};
