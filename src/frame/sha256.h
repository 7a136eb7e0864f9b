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
	// The bytes fed since the last reset.
	uint64_t bytes() const { return N_bytes; }

private:
	struct State;
	std::unique_ptr<State> X_state;
	uint64_t               N_bytes = 0;
};
