// Input streams over plain files, gzip files, standard input and (without
// reads) TCP connections.

// 64-bit file offsets on 32-bit targets too (open, fstat, fseeko, ftello and
// the zlib offset functions); must precede every system header.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include "frame/stream.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "frame/common.h"
#include "frame/run_record.h"

// zlib exposes 64-bit offsets either through the *64 functions or, when
// off_t is already 64 bits wide, through the plain ones.
#ifdef Z_LARGE64
#define TS_GZSEEK gzseek64
#define TS_GZTELL gztell64
typedef z_off64_t tsGzOffset;
#else
#define TS_GZSEEK gzseek
#define TS_GZTELL gztell
typedef z_off_t tsGzOffset;
#endif

namespace {

const size_t N_MAX_USERNAME = 255;
const size_t N_GZ_CHUNK     = (size_t)1 << 30; // gzread takes an unsigned int length
const unsigned N_GZ_BUFFER  = 1 << 17;

char* _dupText(const char* S_src) {
	size_t N_len = strlen(S_src) + 1;
	char*  S_ret = (char*)malloc(N_len);
	if (!S_ret) halt("_dupText", FAIL_MEMALLOC_W_SYSMSG, (long long)N_len, __FILE__, __LINE__, strerror(errno));
	memcpy(S_ret, S_src, N_len);
	return S_ret;
}

// "~/rest" goes below the real user's home, "~user/rest" below that user's,
// "~user" alone is that home.  False for an unknown or over-long user name.
bool _expandTilde(const char* S_path, std::string& S_out) {
	if (S_path[0] != '~') {
		S_out = S_path;
		return true;
	}
	const char*    S_slash = strchr(S_path, '/');
	std::string    S_user  = S_slash ? std::string(S_path + 1, S_slash) : std::string(S_path + 1);
	struct passwd* X_pw    = nullptr;
	if (S_user.empty())
		X_pw = getpwuid(getuid());
	else if (S_user.size() <= N_MAX_USERNAME)
		X_pw = getpwnam(S_user.c_str());
	if (!X_pw || !X_pw->pw_dir) {
		S_out.clear();
		return false;
	}
	S_out = X_pw->pw_dir;
	if (S_slash) S_out += S_slash;
	return true;
}

} // namespace

/*
 * cStream
 */

namespace {

StreamSettings& _settings() {
	static StreamSettings X_settings;
	return X_settings;
}

} // namespace

void setStreamSettings(const StreamSettings& X_settings) { _settings() = X_settings; }

const StreamSettings& streamSettings() { return _settings(); }

cStream::~cStream() { _freePaths(); }

const char* cStream::getPath() { return S_keptPath; }

void cStream::_setPaths(const char* S_resolved) {
	_freePaths();
	S_path     = _dupText(S_resolved);
	S_keptPath = _dupText(S_resolved);
}

void cStream::_freePaths() {
	free(S_path);
	free(S_keptPath);
	S_path     = nullptr;
	S_keptPath = nullptr;
}

/*
 * cStrFile
 */

cStrFile::cStrFile() {}

cStrFile::cStrFile(const char* S_path, const char* S_desc, bool B_quiet, bool B_binary) {
	B_failed = open(S_path, S_desc, B_quiet, B_binary);
}

cStrFile::cStrFile(FILE* H_file) {
	X_handle  = H_file;
	B_failed  = false;
	B_atStart = true;
}

cStrFile::~cStrFile() { close(); }

bool cStrFile::open(const char* S_inPath, const char* S_inDesc, bool B_quiet, bool B_inBinary) {
	if (!S_inPath) haltMsg("open", "SYSERR : Empty path value");
	close();
	std::string S_resolved;
	bool        B_known = _expandTilde(S_inPath, S_resolved);
	S_desc              = S_inDesc;
	B_binary            = B_inBinary;
	_setPaths(S_resolved.c_str());
	// An unknown user is named by the path as given: the empty expansion
	// would not tell the user which file failed.
	if (!B_known) return _fail(B_quiet, S_inPath);
	B_stdin = S_resolved == ".";
	if (!_openResolved(S_resolved.c_str())) return _fail(B_quiet, B_stdin ? "<<STANDARD INPUT>>" : S_path);
	B_failed  = false;
	B_atStart = true;
	return false;
}

// Opens at the descriptor level so that the signature check loses no byte:
// a regular file is probed with pread, anything else (standard input, pipes)
// goes through zlib, which reads uncompressed data unchanged.
// Every file is opened through the run's record, which takes the digest of
// what is read (run_record.h): a plain file's bytes as they pass.
bool cStrFile::_openResolved(const char* S_resolved) {
	int N_fd = B_stdin ? dup(STDIN_FILENO) : openRecordedInput(S_resolved, N_recordEntry);
	if (N_fd < 0) return false;
	if (B_stdin) N_recordEntry = recordStandardInput();
	struct stat X_st;
	if (fstat(N_fd, &X_st) || S_ISDIR(X_st.st_mode)) {
		::close(N_fd);
		_endRecord();
		return false;
	}
	const char* S_mode  = B_binary ? "rb" : "r";
	bool        B_probe = !B_stdin && S_ISREG(X_st.st_mode);
	B_onePass           = !B_probe;
	unsigned char Na_sig[2];
	B_gzip = !B_probe || (pread(N_fd, Na_sig, 2, 0) == 2 && Na_sig[0] == 0x1F && Na_sig[1] == 0x8B);
	if (B_gzip) {
		gzFile H_gz = gzdopen(N_fd, S_mode);
		if (!H_gz) {
			::close(N_fd);
			_endRecord();
			return false;
		}
		gzbuffer(H_gz, N_GZ_BUFFER);
		X_handle = H_gz;
		return true;
	}
	// The stream takes the descriptor and ends the record's entry when closed.
	FILE* H_file   = followedStream(N_fd, N_recordEntry, S_mode);
	N_recordEntry = -1;
	if (!H_file) return false;
	X_handle = H_file;
	return true;
}

void cStrFile::_endRecord() {
	endRecordedInput(N_recordEntry);
	N_recordEntry = -1;
}

bool cStrFile::_fail(bool B_quiet, const char* S_shown) {
	if (!B_quiet) {
		if (S_desc) halt("open", FAIL_OPEN_FILEWITHDESC, S_desc, S_shown);
		halt("open", FAIL_OPEN_FILE, S_shown);
	}
	free(S_path);
	S_path    = nullptr;
	B_failed  = true;
	B_stdin   = false;
	B_onePass = false;
	return true;
}

int cStrFile::close() {
	int N_ret = 0;
	if (X_handle) N_ret = B_gzip ? gzclose((gzFile)X_handle) : fclose((FILE*)X_handle);
	X_handle = nullptr;
	_endRecord();
	free(S_path);
	S_path    = nullptr;
	B_failed  = true;
	B_gzip    = false;
	B_stdin   = false;
	B_onePass = false;
	B_cut     = false;
	B_warned  = false;
	B_atStart = false;
	N_lineNo  = 0;
	_dropHeld();
	std::string().swap(S_lineBuf);
	return N_ret;
}

bool cStrFile::eof() {
	if (!X_handle) return true;
	if (_held()) return false;
	return B_gzip ? gzeof((gzFile)X_handle) != 0 : feof((FILE*)X_handle) != 0;
}

bool cStrFile::isEnd() { return cStrFile::eof(); }

void cStrFile::_dropHeld() {
	S_held.clear();
	N_heldAt = 0;
}

// S_text goes before whatever is held already.
void cStrFile::_hold(const char* S_text, size_t N_len) {
	if (!N_len) return;
	S_held   = std::string(S_text, N_len) + S_held.substr(N_heldAt);
	N_heldAt = 0;
}

void cStrFile::_unget(int N_ch) {
	if (N_ch == EOF) return;
	if (N_heldAt) {
		S_held[--N_heldAt] = (char)N_ch;
		return;
	}
	char C_ch = (char)N_ch;
	_hold(&C_ch, 1);
}

int cStrFile::_getc() {
	if (_held()) {
		int N_ch = (unsigned char)S_held[N_heldAt++];
		if (!_held()) _dropHeld();
		return N_ch;
	}
	int N_ch = B_gzip ? gzgetc((gzFile)X_handle) : getc((FILE*)X_handle);
	if (N_ch == EOF) _checkGzip();
	return N_ch;
}

// Before the first line of the input: a UTF-8 byte-order mark, which
// editors and spreadsheet programs on Windows write at the start of a text
// file, is no part of its first field; text in UTF-16 is refused
// (refuseUtf16Text).  Byte reads see the bytes as they are.
void cStrFile::_skipByteOrderMark() {
	if (!B_atStart) return;
	B_atStart = false;
	static const unsigned char Na_mark[3] = {0xEF, 0xBB, 0xBF};
	std::string                S_seen;
	for (int N_ch; S_seen.size() < 4 && (N_ch = _getc()) != EOF;) S_seen += (char)N_ch;
	const bool B_mark = S_seen.size() >= 3 && !memcmp(S_seen.data(), Na_mark, 3);
	_hold(S_seen.data() + (B_mark ? 3 : 0), S_seen.size() - (B_mark ? 3 : 0));
	if (!B_mark) refuseUtf16Text(S_seen.data(), S_seen.size(), S_desc, B_stdin ? "<<STANDARD INPUT>>" : S_keptPath);
}

// Text saved as UTF-16 ("Unicode text" of a spreadsheet or an editor on
// Windows) holds a NUL byte beside every ASCII character: read byte by byte,
// its fields, lines and columns are none of what the file shows.  Told by
// its byte-order mark, or without one by NULs at every other of its first
// four bytes, which no text file of the program's holds.
void refuseUtf16Text(const char* S_first, size_t N_len, const char* S_desc, const char* S_path) {
	const unsigned char* b      = (const unsigned char*)S_first;
	const char*          S_form = nullptr; // as named here, and as iconv names it
	const char*          S_iconv = "UTF-16";
	if (N_len >= 2 && b[0] == 0xFF && b[1] == 0xFE)
		S_form = "UTF-16 (little-endian, with a byte-order mark)";
	else if (N_len >= 2 && b[0] == 0xFE && b[1] == 0xFF)
		S_form = "UTF-16 (big-endian, with a byte-order mark)";
	else if (N_len >= 4 && b[0] && !b[1] && b[2] && !b[3])
		S_form = "UTF-16 (little-endian, without a byte-order mark)", S_iconv = "UTF-16LE";
	else if (N_len >= 4 && !b[0] && b[1] && !b[2] && b[3])
		S_form = "UTF-16 (big-endian, without a byte-order mark)", S_iconv = "UTF-16BE";
	if (!S_form) return;
	std::string S_why = strFormat("the file is text in %s, as a spreadsheet or an editor saves \"Unicode text\", and "
	                              "text is read here in ASCII or UTF-8: save it as UTF-8 text (a spreadsheet's \"Text "
	                              "(Tab delimited)\" or \"CSV UTF-8\"), or convert it with iconv -f %s -t UTF-8",
	                              S_form, S_iconv);
	halt("read", INVL_FILE_GENERAL, S_desc ? S_desc : "Input", S_path, S_why);
}

// zlib ends a corrupt or cut-short stream as if it were complete; only its
// error state tells.  Any error halts: the rest of the file is not there.
void cStrFile::_checkGzip() {
	if (!B_gzip || !X_handle) return;
	int         N_err = Z_OK;
	const char* S_msg = gzerror((gzFile)X_handle, &N_err);
	if (N_err == Z_OK) return;
	// zlib names a handle opened from a descriptor "<fd:N>"; the path is named already.
	std::string S_zlib = S_msg ? S_msg : "";
	if (!S_zlib.compare(0, 4, "<fd:") && S_zlib.find(": ") != std::string::npos) S_zlib.erase(0, S_zlib.find(": ") + 2);
	std::string S_why = "compressed data is corrupt or cut short (" + S_zlib + ")";
	halt("read", INVL_FILE_GENERAL, S_desc ? S_desc : "Input", B_stdin ? "<<STANDARD INPUT>>" : S_keptPath, S_why);
}

// After a piece that filled the buffer: whether its line ends right here,
// with a line end or with the input.  A line end that did not fit is
// consumed, so a line of exactly N_size - 1 characters comes back whole
// (without its line end).
cStrFile::eLineEnd cStrFile::_atLineEnd() {
	int N_ch = _getc();
	if (N_ch == EOF) return LINE_AT_END;
	if (_endsLine(N_ch)) return LINE_ENDED;
	_unget(N_ch);
	return LINE_NONE;
}

// A line that the input ends before its line end: the file was cut short
// where a line end was required.
void cStrFile::_unendedLine(int64_t N_line) {
	if (!B_lineEndRequired) return;
	std::string S_why = strFormat(
		"its last line, line %lld, has no line end: the file was cut short (a run stopped while writing it leaves it "
		"so). Write the file again; a file made by hand needs a line end after its last line",
		(long long)N_line);
	halt("read", INVL_FILE_GENERAL, S_desc ? S_desc : "Input", B_stdin ? "<<STANDARD INPUT>>" : S_keptPath, S_why);
}

// True when N_ch ends a line: a line feed, or a carriage return, which takes
// a line feed right after it along.
bool cStrFile::_endsLine(int N_ch) {
	if (N_ch == '\n') return true;
	if (N_ch != '\r') return false;
	int N_next = _getc();
	if (N_next != '\n') _unget(N_next);
	return true;
}

// One piece as fgets reads it, the held bytes first; a held carriage return
// also ends it.
char* cStrFile::_rawPiece(char* S_buf, int N_size) {
	size_t N_len = 0, N_max = (size_t)N_size - 1;
	while (_held() && N_len < N_max) {
		char C_ch      = S_held[N_heldAt++];
		S_buf[N_len++] = C_ch;
		if (C_ch == '\n' || C_ch == '\r') break;
	}
	if (!_held()) _dropHeld();
	S_buf[N_len] = '\0';
	if (N_len == N_max || (N_len && (S_buf[N_len - 1] == '\n' || S_buf[N_len - 1] == '\r'))) return S_buf;
	char* S_to = S_buf + N_len;
	int   N_to = (int)(N_max - N_len) + 1;
	char* r    = B_gzip ? gzgets((gzFile)X_handle, S_to, N_to) : fgets(S_to, N_to, (FILE*)X_handle);
	_checkGzip();
	if (!r) {
		*S_to = '\0';
		return N_len ? S_buf : nullptr;
	}
	return S_buf;
}

char* cStrFile::_readPiece(char* S_buf, int N_size) {
	B_cut = false;
	_skipByteOrderMark();
	if (!_rawPiece(S_buf, N_size)) {
		S_buf[0] = '\0';
		return nullptr;
	}
	size_t N_len   = strlen(S_buf);
	char*  S_cr    = (char*)memchr(S_buf, '\r', N_len);
	bool   B_ended = false; // the line ended: with a line end, kept in the piece or not
	if (S_cr && S_cr + 1 < S_buf + N_len) {
		// The reads stop only after a line feed: a carriage return inside the
		// piece is followed by one (CR-LF, left as it is) or ends a line alone.
		if (S_cr[1] != '\n') {
			_hold(S_cr + 1, (size_t)(S_buf + N_len - S_cr - 1));
			S_cr[0] = '\n';
			S_cr[1] = '\0';
		}
		B_ended = true;
	} else if (S_cr) {
		// A carriage return at the end of the piece: the next character tells.
		int N_next = _getc();
		if (N_next == '\n' && (int)N_len < N_size - 1) {
			S_buf[N_len++] = '\n';
			S_buf[N_len]   = '\0';
		} else if (N_next != '\n') {
			_unget(N_next);
			S_cr[0] = '\n';
		}
		B_ended = true;
	} else if ((int)N_len == N_size - 1 && S_buf[N_len - 1] != '\n') {
		eLineEnd N_end = _atLineEnd();
		B_cut          = N_end == LINE_NONE;
		B_ended        = N_end == LINE_ENDED;
	} else if (N_len && S_buf[N_len - 1] == '\n') {
		B_ended = true;
	}
	// The text ends at a NUL byte that the line holds: only the end of the
	// input says that the line ended without its line end.
	if (!B_cut && !B_ended && cStrFile::eof()) _unendedLine(N_lineNo + 1);
	if (!B_cut) N_lineNo++;
	return S_buf;
}

// Reading stops at an empty line; when anything but blanks and line ends
// follows, say so once: those lines are silently lost otherwise.  What is
// looked at is held back, so the stream stays where it was.
void cStrFile::_warnStopAtEmptyLine(const char* S_func) {
	if (B_warned || _settings().B_passEmptyLine) return;
	std::string S_seen;
	bool        B_more = false;
	int         N_ch;
	while (!B_more && (N_ch = _getc()) != EOF) {
		S_seen += (char)N_ch;
		B_more = N_ch != ' ' && N_ch != '\t' && N_ch != '\r' && N_ch != '\n';
	}
	_hold(S_seen.data(), S_seen.size());
	if (!B_more) return;
	B_warned = true;
	LOGWARN(S_func, "Reading of [%s] file [%s] stopped at its empty line %lld, but non-empty lines follow; they are "
	        "not read (--passemptyline skips empty lines)\n",
	        S_desc ? S_desc : "input", B_stdin ? "<<STANDARD INPUT>>" : S_keptPath, (long long)N_lineNo);
}

char* cStrFile::getLine(char* S_buf, int N_size) {
	if (!S_buf || N_size < 2) haltMsg("getLine", "SYSERR : Line buffer of [%d] byte(s) is too small", N_size);
	S_buf[0] = '\0';
	if (!X_handle) return nullptr;
	// The rest of a cut line is never taken for an empty line.
	bool B_rest = B_cut;
	if (!_readPiece(S_buf, N_size)) return nullptr;
	if (B_rest) return S_buf;
	if (_settings().B_passEmptyLine) {
		while (S_buf[0] == '\n' || S_buf[0] == '\r') {
			while (B_cut)
				if (!_readPiece(S_buf, N_size)) return nullptr;
			if (!_readPiece(S_buf, N_size)) return nullptr;
		}
	}
	if (S_buf[0] == '\n' || S_buf[0] == '\r' || S_buf[0] == '\0') {
		_warnStopAtEmptyLine("getLine");
		return nullptr;
	}
	return S_buf;
}

// A block of the handle's bytes into the held bytes, which are all handed
// out; false at the end of the input.
bool cStrFile::_fillHeld() {
	S_held.resize(N_LINE_BLOCK);
	N_heldAt     = 0;
	size_t N_got = 0;
	if (B_gzip) {
		int N_read = gzread((gzFile)X_handle, &S_held[0], (unsigned)N_LINE_BLOCK);
		if (N_read > 0) N_got = (size_t)N_read;
		if (N_got < N_LINE_BLOCK) _checkGzip();
	} else
		N_got = fread(&S_held[0], 1, N_LINE_BLOCK, (FILE*)X_handle);
	S_held.resize(N_got);
	return N_got != 0;
}

// Appends one line, without its line end, to S_out.  The line is cut out of
// the held block by a search for its end and copied at once, block after
// block while it goes on; a line feed after a carriage return belongs to it
// even when it opens the next block.
cStrFile::eLineEnd cStrFile::_takeLine(std::string& S_out) {
	_skipByteOrderMark();
	bool B_any = false;
	for (;;) {
		if (!_held() && !_fillHeld()) {
			_dropHeld();
			return B_any ? LINE_AT_END : LINE_NONE;
		}
		B_any              = true;
		const char* S_from = S_held.data() + N_heldAt;
		size_t      N_span = _held();
		const char* S_lf   = (const char*)memchr(S_from, '\n', N_span);
		if (S_lf) N_span = (size_t)(S_lf - S_from);
		const char* S_cr = (const char*)memchr(S_from, '\r', N_span);
		if (S_cr) N_span = (size_t)(S_cr - S_from);
		S_out.append(S_from, N_span);
		N_heldAt += N_span;
		if (!S_lf && !S_cr) continue;
		N_heldAt++;
		if (S_cr && (_held() || _fillHeld()) && S_held[N_heldAt] == '\n') N_heldAt++;
		if (!_held()) _dropHeld();
		return LINE_ENDED;
	}
}

// A NUL byte inside a line whose reader refuses them: the text read up to
// it would stand for the whole line.
void cStrFile::_refuseNul(const std::string& S_line) {
	if (!B_nulRefused) return;
	const size_t N_at = S_line.find('\0');
	if (N_at == std::string::npos) return;
	const size_t N_shown = 40; // of the text before it
	const std::string S_before =
	    N_at > N_shown ? "..." + S_line.substr(N_at - N_shown, N_shown) : S_line.substr(0, N_at);
	std::string S_why = strFormat("line %lld holds a NUL byte at its character %zu, after [%s]: text that holds one is "
	                              "read only up to it, so an ID would be cut short there and name another sample or "
	                              "none.  Write the file again as plain text",
	                              (long long)N_lineNo, N_at + 1, S_before.c_str());
	halt("read", INVL_FILE_GENERAL, S_desc ? S_desc : "Input", B_stdin ? "<<STANDARD INPUT>>" : S_keptPath, S_why);
}

char* cStrFile::readLine() {
	B_cut = false;
	if (!X_handle) return nullptr;
	for (;;) {
		S_lineBuf.clear();
		eLineEnd N_end = _takeLine(S_lineBuf);
		if (N_end == LINE_AT_END) _unendedLine(N_lineNo + 1);
		if (N_end != LINE_NONE) N_lineNo++;
		_refuseNul(S_lineBuf);
		if (!S_lineBuf.empty() && S_lineBuf[0] != '\0') break;
		// An empty line: passed over under --passemptyline, else the end.
		if (N_end == LINE_ENDED && S_lineBuf.empty() && _settings().B_passEmptyLine) continue;
		if (N_end == LINE_ENDED) _warnStopAtEmptyLine("readLine");
		return nullptr;
	}
	size_t N_len = S_lineBuf.size();
	char*  S_ret = (char*)malloc(N_len + 1);
	if (!S_ret) halt("readLine", FAIL_MEMALLOC_W_SYSMSG, (long long)(N_len + 1), __FILE__, __LINE__, strerror(errno));
	memcpy(S_ret, S_lineBuf.data(), N_len);
	S_ret[N_len] = '\0';
	return S_ret;
}

bool cStrFile::nextLine(std::string& S_line) {
	B_cut = false;
	S_line.clear();
	if (!X_handle) return false;
	eLineEnd N_end = _takeLine(S_line);
	if (N_end == LINE_NONE) return false;
	if (N_end == LINE_AT_END) _unendedLine(N_lineNo + 1);
	N_lineNo++;
	_refuseNul(S_line);
	return true;
}

int64_t cStrFile::tell() {
	if (!X_handle) return -1;
	int64_t N_pos = B_gzip ? (int64_t)TS_GZTELL((gzFile)X_handle) : (int64_t)ftello((FILE*)X_handle);
	return N_pos < 0 ? N_pos : N_pos - (int64_t)_held();
}

int64_t cStrFile::seek(int64_t N_offset, int N_whence) {
	if (!X_handle) return -1;
	B_cut     = false;
	B_atStart = N_whence == SEEK_SET && N_offset == 0;
	// Held bytes were read from the handle already: a relative offset counts from before them.
	if (N_whence == SEEK_CUR) N_offset -= (int64_t)_held();
	_dropHeld();
	if (!B_gzip) return fseeko((FILE*)X_handle, (off_t)N_offset, N_whence);
	int64_t N_ret = (int64_t)TS_GZSEEK((gzFile)X_handle, (tsGzOffset)N_offset, N_whence);
	if (N_ret == -1) haltMsg("seek", "Seek to [%lld] failed", (long long)N_offset);
	return N_ret;
}

size_t cStrFile::_readBytes(void* P_buf, size_t N_bytes) {
	if (!X_handle || !N_bytes) return 0;
	B_atStart = false;
	size_t N_done = N_bytes < _held() ? N_bytes : _held();
	memcpy(P_buf, S_held.data() + N_heldAt, N_done);
	N_heldAt += N_done;
	if (!_held()) _dropHeld();
	if (N_done == N_bytes) return N_done;
	if (!B_gzip) return N_done + fread((char*)P_buf + N_done, 1, N_bytes - N_done, (FILE*)X_handle);
	while (N_done < N_bytes) {
		size_t N_want = N_bytes - N_done < N_GZ_CHUNK ? N_bytes - N_done : N_GZ_CHUNK;
		int    N_got  = gzread((gzFile)X_handle, (char*)P_buf + N_done, (unsigned)N_want);
		if (N_got > 0) N_done += (size_t)N_got;
		if (N_got <= 0 || (size_t)N_got < N_want) {
			_checkGzip();
			break;
		}
	}
	return N_done;
}

size_t cStrFile::_readItems(void* P_buf, size_t N_size, size_t N_items) {
	if (!X_handle || !N_items) return 0;
	B_atStart = false;
	if (!B_gzip && !_held()) return fread(P_buf, N_size, N_items, (FILE*)X_handle);
	return _readBytes(P_buf, N_size * N_items) / N_size;
}

size_t cStrFile::read(char* S_buf, size_t N_bytes) { return _readBytes(S_buf, N_bytes); }
size_t cStrFile::read(unsigned char* Na_buf, size_t N_bytes) { return _readBytes(Na_buf, N_bytes); }
size_t cStrFile::read(void* P_buf, size_t N_bytes) { return _readBytes(P_buf, N_bytes); }
size_t cStrFile::read(int32_t* Na_buf, size_t N_items) { return _readItems(Na_buf, 4, N_items); }
size_t cStrFile::read(double* Ra_buf, size_t N_items) { return _readItems(Ra_buf, 8, N_items); }
size_t cStrFile::readInts(int32_t* Na_buf, size_t N_items) { return _readItems(Na_buf, 4, N_items); }

int cStrFile::rewind() {
	// The readers that rewind read their input twice (sample lines, then
	// genotypes): standard input and pipes cannot give it again.
	if (B_onePass)
		haltMsg("rewind", "%s [%s] is read twice, so it cannot come from standard input or a pipe: give it as a file",
		        S_desc ? S_desc : "Input", B_stdin ? "<<STANDARD INPUT>>" : S_keptPath);
	if (!X_handle) return 0;
	B_cut     = false;
	B_atStart = true;
	N_lineNo  = 0;
	_dropHeld();
	if (!B_gzip)
		::rewind((FILE*)X_handle);
	else if (gzrewind((gzFile)X_handle) == -1)
		haltMsg("rewind", "GZIP library error : REWIND failed\n");
	return 0;
}

/*
 * cNetFile
 */

cNetFile::cNetFile(const char* S_url, const char* S_inDesc) {
	S_desc = S_inDesc;
	if (open(S_url, S_inDesc)) {
		if (S_inDesc) halt("cNetFile", FAIL_OPEN_URLWITHDESC, S_inDesc, S_url);
		halt("cNetFile", FAIL_OPEN_URL, S_url);
	}
}

// The socket is closed here too, so that a dropped stream leaks no descriptor.
cNetFile::~cNetFile() { close(); }

bool cNetFile::open(const char* S_url, const char* S_inDesc, bool, bool) {
	if (!S_url) haltMsg("open", "SYSERR : Empty path value");
	close();
	S_desc      = S_inDesc;
	int   N_port = 80;
	char* S_host = _getHost(S_url, &N_port);
	_setPaths(S_url);
	struct sockaddr_in X_addr;
	memset(&X_addr, 0, sizeof(X_addr));
	X_addr.sin_family = AF_INET;
	X_addr.sin_port   = htons((uint16_t)N_port);
	bool B_dotted     = inet_pton(AF_INET, S_host, &X_addr.sin_addr) == 1;
	free(S_host);
	int N_fd = socket(AF_INET, SOCK_STREAM, 0);
	if (N_fd < 0) halt("open", FAIL_SOCKCREATE, S_url);
	if (!B_dotted || connect(N_fd, (struct sockaddr*)&X_addr, sizeof(X_addr)) < 0) {
		::close(N_fd);
		halt("open", FAIL_SOCKCONN, S_url);
	}
	N_socket = N_fd;
	return false;
}

int cNetFile::close() {
	int N_ret = 0;
	if (N_socket >= 0) N_ret = ::close(N_socket);
	N_socket = -1;
	free(S_path);
	S_path = nullptr;
	return N_ret;
}

void cNetFile::_unsupported(const char* S_func) {
	haltMsg(S_func, "SYSERR : A network stream does not support reading");
}

bool    cNetFile::eof() { _unsupported("eof"); }
char*   cNetFile::getLine(char*, int) { _unsupported("getLine"); }
int64_t cNetFile::tell() { _unsupported("tell"); }
int64_t cNetFile::seek(int64_t, int) { _unsupported("seek"); }
size_t  cNetFile::read(char*, size_t) { _unsupported("read"); }
size_t  cNetFile::read(unsigned char*, size_t) { _unsupported("read"); }
size_t  cNetFile::read(void*, size_t) { _unsupported("read"); }
size_t  cNetFile::read(int32_t*, size_t) { _unsupported("read"); }
size_t  cNetFile::read(double*, size_t) { _unsupported("read"); }
int     cNetFile::rewind() { _unsupported("rewind"); }

char* _getHost(const char* S_url, int* Np_port) {
	if (strncmp(S_url, "http://", 7)) halt("_getHost", INVL_URLFORMAT, S_url);
	const char* S_start = S_url + 7;
	size_t      N_len   = strcspn(S_start, "/");
	if (!N_len) haltMsg("_getHost", "No host URL was found on given url [%s]", S_url);
	char* S_host = (char*)malloc(N_len + 1);
	if (!S_host) halt("_getHost", FAIL_MEMALLOC_W_SYSMSG, (long long)(N_len + 1), __FILE__, __LINE__, strerror(errno));
	memcpy(S_host, S_start, N_len);
	S_host[N_len] = '\0';
	int   N_port  = 80;
	char* S_colon = strchr(S_host, ':');
	if (S_colon) {
		*S_colon = '\0';
		N_port   = atoi(S_colon + 1);
	}
	if (Np_port) *Np_port = N_port;
	return S_host;
}
