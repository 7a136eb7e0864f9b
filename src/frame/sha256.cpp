// SHA-256 as FIPS 180-4 defines it: 64-byte blocks, big-endian words.
#include "frame/sha256.h"

#include <cstring>

namespace {

const uint32_t Na_ROUND[64] = {
	0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
	0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
	0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
	0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
	0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
	0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
	0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
	0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline uint32_t _rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

} // namespace

void cSha256::reset() {
	static const uint32_t Na_INIT[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
	                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
	memcpy(Na_state, Na_INIT, sizeof(Na_state));
	N_pending = 0;
	N_bytes   = 0;
}

// One round, with the eight working variables named by the caller in their
// turn: no variable moves between rounds, eight rounds make a cycle.
#define TS_SHA_ROUND(a, b, c, d, e, f, g, h, i)                                                      \
	do {                                                                                          \
		uint32_t t1 = h + (_rotr(e, 6) ^ _rotr(e, 11) ^ _rotr(e, 25)) + ((e & f) ^ (~e & g)) +       \
		              Na_ROUND[i] + w[i];                                                          \
		d += t1;                                                                                  \
		h = t1 + (_rotr(a, 2) ^ _rotr(a, 13) ^ _rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));        \
	} while (0)

void cSha256::_block(const unsigned char* Na_block) {
	uint32_t w[64];
	for (int i = 0; i < 16; i++)
		w[i] = (uint32_t)Na_block[4 * i] << 24 | (uint32_t)Na_block[4 * i + 1] << 16 |
		       (uint32_t)Na_block[4 * i + 2] << 8 | (uint32_t)Na_block[4 * i + 3];
	for (int i = 16; i < 64; i++) {
		uint32_t s0 = _rotr(w[i - 15], 7) ^ _rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
		uint32_t s1 = _rotr(w[i - 2], 17) ^ _rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
		w[i]        = w[i - 16] + s0 + w[i - 7] + s1;
	}
	uint32_t a = Na_state[0], b = Na_state[1], c = Na_state[2], d = Na_state[3];
	uint32_t e = Na_state[4], f = Na_state[5], g = Na_state[6], h = Na_state[7];
	for (int i = 0; i < 64; i += 8) {
		TS_SHA_ROUND(a, b, c, d, e, f, g, h, i);
		TS_SHA_ROUND(h, a, b, c, d, e, f, g, i + 1);
		TS_SHA_ROUND(g, h, a, b, c, d, e, f, i + 2);
		TS_SHA_ROUND(f, g, h, a, b, c, d, e, i + 3);
		TS_SHA_ROUND(e, f, g, h, a, b, c, d, i + 4);
		TS_SHA_ROUND(d, e, f, g, h, a, b, c, i + 5);
		TS_SHA_ROUND(c, d, e, f, g, h, a, b, i + 6);
		TS_SHA_ROUND(b, c, d, e, f, g, h, a, i + 7);
	}
	Na_state[0] += a;
	Na_state[1] += b;
	Na_state[2] += c;
	Na_state[3] += d;
	Na_state[4] += e;
	Na_state[5] += f;
	Na_state[6] += g;
	Na_state[7] += h;
}

#undef TS_SHA_ROUND

void cSha256::update(const void* P_data, size_t N_len) {
	const unsigned char* Na_in = (const unsigned char*)P_data;
	N_bytes += N_len;
	if (N_pending) {
		size_t N_take = 64 - N_pending < N_len ? 64 - N_pending : N_len;
		memcpy(Na_pending + N_pending, Na_in, N_take);
		N_pending += N_take;
		Na_in += N_take;
		N_len -= N_take;
		if (N_pending < 64) return;
		_block(Na_pending);
		N_pending = 0;
	}
	for (; N_len >= 64; Na_in += 64, N_len -= 64) _block(Na_in);
	memcpy(Na_pending, Na_in, N_len);
	N_pending = N_len;
}

std::string cSha256::hexDigest() {
	// The padding: a one bit, zeros, and the message's length in bits as a
	// big-endian 64-bit number, ending a block.
	uint64_t      N_bits = N_bytes * 8;
	unsigned char Na_pad[72];
	size_t        N_pad = (N_pending < 56 ? 56 : 120) - N_pending;
	memset(Na_pad, 0, sizeof(Na_pad));
	Na_pad[0] = 0x80;
	for (int i = 0; i < 8; i++) Na_pad[N_pad + i] = (unsigned char)(N_bits >> (56 - 8 * i));
	update(Na_pad, N_pad + 8);
	static const char S_HEX[] = "0123456789abcdef";
	std::string       S_out(64, '0');
	for (int i = 0; i < 8; i++)
		for (int k = 0; k < 8; k++) S_out[8 * i + k] = S_HEX[(Na_state[i] >> (28 - 4 * k)) & 0xF];
	reset();
	return S_out;
}
