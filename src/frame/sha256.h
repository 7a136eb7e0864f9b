// SHA-256 (FIPS 180-4) of a byte stream fed in pieces: the content digest
// that the run's record gives each file it read or wrote, the one that
// sha256sum and Python's hashlib give the same bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class cSha256 {
public:
	cSha256() { reset(); }
	void reset();
	void update(const void* P_data, size_t N_bytes);
	// The digest of everything fed since the last reset, as 64 lower-case
	// hexadecimal digits; the stream is reset afterwards.
	std::string hexDigest();
	// The bytes fed since the last reset.
	uint64_t bytes() const { return N_bytes; }

private:
	void _block(const unsigned char* Na_block);

	uint32_t      Na_state[8];
	unsigned char Na_pending[64];
	size_t        N_pending = 0;
	uint64_t      N_bytes   = 0;
};
