// SHA-256 through libcrypto.  Its SHA256_* functions run the same code as
// its EVP interface without the provider that EVP loads at its first use
// (about 9 ms of processor time with OpenSSL 3.0, several times what a
// whole small run may spend on its record); a libcrypto built without them
// is used through EVP.
#ifndef OPENSSL_SUPPRESS_DEPRECATED
#define OPENSSL_SUPPRESS_DEPRECATED
#endif
#include "frame/sha256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#if defined(OPENSSL_NO_DEPRECATED_3_0)

namespace {

// The digest's implementation, fetched once.  The library reads no
// configuration file (OPENSSL_CONF would let the environment load modules
// into the program) and registers no clean-up at exit: the record's own
// thread may still be hashing while the process ends.
const EVP_MD* _sha256() {
	static const EVP_MD* X_md = [] {
		OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT, nullptr);
		return (const EVP_MD*)EVP_MD_fetch(nullptr, "SHA256", nullptr);
	}();
	return X_md;
}

} // namespace

struct cSha256::State {
	EVP_MD_CTX* X_ctx    = EVP_MD_CTX_new();
	bool        B_failed = !X_ctx || !_sha256() || EVP_DigestInit_ex(X_ctx, _sha256(), nullptr) != 1;
	~State() { EVP_MD_CTX_free(X_ctx); }
	void update(const void* P_data, size_t N_len) {
		if (!B_failed) B_failed = EVP_DigestUpdate(X_ctx, P_data, N_len) != 1;
	}
	bool final(unsigned char* Na_digest) {
		unsigned int N_len = 0;
		return !B_failed && EVP_DigestFinal_ex(X_ctx, Na_digest, &N_len) == 1 && N_len == SHA256_DIGEST_LENGTH;
	}
};

#else

struct cSha256::State {
	SHA256_CTX X_ctx;
	bool       B_failed = SHA256_Init(&X_ctx) != 1;
	void       update(const void* P_data, size_t N_len) {
        if (!B_failed) B_failed = SHA256_Update(&X_ctx, P_data, N_len) != 1;
	}
	bool final(unsigned char* Na_digest) { return !B_failed && SHA256_Final(Na_digest, &X_ctx) == 1; }
};

#endif

cSha256::cSha256() = default;

cSha256::~cSha256() = default;

// The library's state is made at the first bytes, on the thread that feeds
// them: a digest made on one thread and fed on another costs the first nothing.
void cSha256::reset() {
	X_state.reset();
	N_bytes = 0;
}

void cSha256::update(const void* P_data, size_t N_len) {
	if (!X_state) X_state = std::make_unique<State>();
	N_bytes += N_len;
	if (N_len) X_state->update(P_data, N_len);
}

std::string cSha256::hexDigest() {
	if (!X_state) X_state = std::make_unique<State>();
	unsigned char Na_digest[SHA256_DIGEST_LENGTH];
	std::string   S_hex;
	if (X_state->final(Na_digest)) {
		static const char S_DIGITS[] = "0123456789abcdef";
		for (unsigned char N : Na_digest) {
			S_hex += S_DIGITS[N >> 4];
			S_hex += S_DIGITS[N & 15];
		}
	}
	reset();
	return S_hex;
}
