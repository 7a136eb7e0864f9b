// SHA-256 of a byte stream fed in pieces: the content digest that the run's
// record gives each file it read or wrote, the one that sha256sum and
// Python's hashlib give the same bytes.  The digest is OpenSSL's (libcrypto),
// which uses the processor's SHA instructions where it has them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class cSha256 {
public:
	cSha256();
	~cSha256();
	cSha256(const cSha256&)            = delete;
	cSha256& operator=(const cSha256&) = delete;

	void reset();
	void update(const void* P_data, size_t N_bytes);
	// The digest of everything fed since the last reset, as 64 lower-case
	// hexadecimal digits, or an empty text when the library failed; the
	// stream is reset afterwards.
	std::string hexDigest();
	// hexDigest into S_hex (65 characters with the terminating zero), with no
	// allocation but the library's state at the first bytes: false, S_hex
	// empty, when the library failed or that state could not be had.
	bool hexDigest(char* S_hex);
	// The bytes fed since the last reset.
	uint64_t bytes() const { return N_bytes; }

private:
	bool _state();

	struct State;
	std::unique_ptr<State> X_state;
	bool                   B_failed = false;
	uint64_t               N_bytes  = 0;
};
