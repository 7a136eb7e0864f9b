// SHA-256 through libcrypto.  Its SHA256_* functions run the same code as
// its EVP interface without the provider that EVP loads at its first use
// (about 9 ms of processor time with OpenSSL 3.0, several times what a
// whole small run may spend on its record); a libcrypto built without them
// is used through EVP.
#ifndef OPENSSL_SUPPRESS_DEPRECATED
#define OPENSSL_SUPPRESS_DEPRECATED
#endif
#include "frame/sha256.h"

#include <new>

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
	B_failed = false;
	N_bytes  = 0;
}

bool cSha256::_state() {
	if (!X_state && !B_failed) {
		X_state.reset(new (std::nothrow) State);
		B_failed = !X_state;
	}
	return !B_failed;
}

void cSha256::update(const void* P_data, size_t N_len) {
	N_bytes += N_len;
	if (N_len && _state()) X_state->update(P_data, N_len);
}

bool cSha256::hexDigest(char* S_hex) {
	unsigned char Na_digest[SHA256_DIGEST_LENGTH];
	bool          B_ok = _state() && X_state->final(Na_digest);
	S_hex[0]           = 0;
	if (B_ok) {
		static const char S_DIGITS[] = "0123456789abcdef";
		for (int i = 0; i < SHA256_DIGEST_LENGTH; i++) {
			S_hex[2 * i]     = S_DIGITS[Na_digest[i] >> 4];
			S_hex[2 * i + 1] = S_DIGITS[Na_digest[i] & 15];
		}
		S_hex[2 * SHA256_DIGEST_LENGTH] = 0;
	}
	reset();
	return B_ok;
}

std::string cSha256::hexDigest() {
	char S_hex[2 * SHA256_DIGEST_LENGTH + 1];
	hexDigest(S_hex);
	return S_hex;
}
