#include "frame/exporter.h"

#include <cerrno>
#include <cstring>

namespace {

OutputSettings& _settings() {
	static OutputSettings X_settings;
	return X_settings;
}

} // namespace

void setOutputSettings(const OutputSettings& X_settings) { _settings() = X_settings; }

const OutputSettings& outputSettings() { return _settings(); }

std::string exportPath(const char* S_ext) {
	std::string S_path = _settings().S_prefix;
	S_path += '.';
	if (S_ext) S_path += S_ext;
	return S_path;
}

// --- Common writes ---------------------------------------------------------------

void cExporter::_writeFailed(const char* S_func, const char* S_why) const {
	haltMsg(S_func, "Failed to write export file [%s] : %s", S_path.c_str(), S_why);
}

void cExporter::_assertOpen(const char* S_func) const {
	if (!isOpen()) halt(S_func, SYST_NULL_IO);
}

int cExporter::fmt(const char* S_fmt, ...) {
	va_list X_args;
	va_start(X_args, S_fmt);
	int N_len = vfmt(S_fmt, X_args);
	va_end(X_args);
	return N_len;
}

int cExporter::vfmt(const char* S_fmt, va_list X_args) {
	_assertOpen("fmt");
	// Most lines fit the stack buffer; longer ones are formatted whole, never cut.
	char    Sa_buf[1024];
	va_list X_copy;
	va_copy(X_copy, X_args);
	int N_len = vsnprintf(Sa_buf, sizeof(Sa_buf), S_fmt, X_copy);
	va_end(X_copy);
	if (N_len < 0) haltMsg("fmt", "SYSERR: Invalid format [%s] for export file [%s]", S_fmt, S_path.c_str());
	if ((size_t)N_len < sizeof(Sa_buf)) {
		if (!_writeRaw(Sa_buf, N_len)) _writeFailed("fmt", _lastError());
		return N_len;
	}
	std::string S_long = strFormatV(S_fmt, X_args);
	if (!_writeRaw(S_long.c_str(), S_long.length())) _writeFailed("fmt", _lastError());
	return (int)S_long.length();
}

int cExporter::put(const char* S_text) {
	_assertOpen("put");
	if (!S_text) halt("put", SYST_NULL_INPUT);
	size_t N_len = strlen(S_text);
	if (!_writeRaw(S_text, N_len)) _writeFailed("put", _lastError());
	return (int)N_len;
}

void cExporter::put(const char* S_text, int N_count) {
	_assertOpen("put");
	if (!S_text) halt("put", SYST_NULL_INPUT);
	size_t N_len = strlen(S_text);
	for (int i = 0; i < N_count; i++)
		if (!_writeRaw(S_text, N_len)) _writeFailed("put", _lastError());
}

size_t cExporter::write(const void* Vp_data, size_t N_size) {
	_assertOpen("write");
	if (!_writeRaw(Vp_data, N_size)) _writeFailed("write", _lastError());
	return N_size;
}

// --- Plain files -----------------------------------------------------------------

static const char* _plainMode(bool B_append, bool B_binary) {
	if (B_binary) return B_append ? "ab+" : "wb+";
	return B_append ? "a+" : "w+";
}

cPlainExporter::cPlainExporter(const char* S_ext, bool B_append, bool B_binary) {
	S_path = exportPath(S_ext);
	X_file = fopen(S_path.c_str(), _plainMode(B_append, B_binary));
	if (!X_file) haltMsg("cPlainExporter", "Failed to open export file [%s]", S_path.c_str());
}

cPlainExporter::~cPlainExporter() {
	_close("~cPlainExporter");
	S_path.clear();
}

void cPlainExporter::_close(const char* S_func) {
	if (!X_file) return;
	FILE* X_closing = X_file;
	X_file          = nullptr;
	// The last buffered block reaches the disk only here, so its failure counts too.
	bool B_failed = ferror(X_closing) != 0;
	if (fclose(X_closing) != 0) B_failed = true;
	if (B_failed) _writeFailed(S_func, strerror(errno));
}

void cPlainExporter::open(const char* S_ext) {
	_close("open");
	S_path = exportPath(S_ext);
	X_file = fopen(S_path.c_str(), "w+");
	if (!X_file) haltMsg("open", "Can't open export file [%s]", S_path.c_str());
}

const char* cPlainExporter::_lastError() { return strerror(errno); }

bool cPlainExporter::_writeRaw(const void* Vp_data, size_t N_size) {
	return N_size == 0 || fwrite(Vp_data, 1, N_size, X_file) == N_size;
}

// --- Gzip files --------------------------------------------------------------------

cGzipExporter::cGzipExporter(const char* S_ext, bool B_append, bool B_binary) {
	S_path = exportPath(S_ext);
	X_file = gzopen(S_path.c_str(), B_append ? "ab" : "wb");
	if (!X_file) haltMsg("cGzipExporter", "Failed to open export file [%s]", S_path.c_str());
}

cGzipExporter::~cGzipExporter() {
	_close("~cGzipExporter");
	logVerbose(0, "~cGzipExporter", "[%s] closed\n", S_path.c_str());
	S_path.clear();
}

void cGzipExporter::_close(const char* S_func) {
	if (!X_file) return;
	gzFile X_closing = X_file;
	X_file           = nullptr;
	// Closing writes the rest of the compressed stream and its trailer.
	int N_err = gzclose(X_closing);
	if (N_err != Z_OK) _writeFailed(S_func, N_err == Z_ERRNO ? strerror(errno) : zError(N_err));
}

void cGzipExporter::open(const char* S_ext) {
	_close("open");
	S_path = exportPath(S_ext);
	X_file = gzopen(S_path.c_str(), "wb");
	if (!X_file) haltMsg("open", "Can't open export file [%s]", S_path.c_str());
}

const char* cGzipExporter::_lastError() {
	int         N_err  = Z_OK;
	const char* S_text = X_file ? gzerror(X_file, &N_err) : "";
	return N_err == Z_ERRNO || !S_text || !*S_text ? strerror(errno) : S_text;
}

bool cGzipExporter::_writeRaw(const void* Vp_data, size_t N_size) {
	// gzwrite takes an unsigned count: long blocks go in pieces.
	const char* Ca_data = (const char*)Vp_data;
	while (N_size > 0) {
		unsigned N_part = N_size > (1u << 30) ? (1u << 30) : (unsigned)N_size;
		if (gzwrite(X_file, Ca_data, N_part) != (int)N_part) return false;
		Ca_data += N_part;
		N_size -= N_part;
	}
	return true;
}

// --- Factory -------------------------------------------------------------------------

cExporter* createExporter(const char* S_ext, bool B_append, bool B_binary, int N_gzMode) {
	bool B_gzip = N_gzMode == 1 || (N_gzMode != 0 && _settings().B_gzip);
	if (B_gzip) return new cGzipExporter(S_ext, B_append, B_binary);
	return new cPlainExporter(S_ext, B_append, B_binary);
}
