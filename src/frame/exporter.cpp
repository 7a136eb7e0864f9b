#include "frame/exporter.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "frame/record_digests.h"
#include "frame/run_record.h"
#include "frame/stop.h"
#include "frame/unfinished.h"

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

// The halt removes the temporary file, which is still held.
void cExporter::_writeFailed(const char* S_func, const char* S_why) {
	haltMsg(S_func, "Failed to write export file [%s] : %s", S_path.c_str(), S_why);
}

namespace {

// Copies the file S_from (nothing when it does not exist) to X_out; the
// reason of a failure, or empty.
std::string _copyFile(const std::string& S_from, cDigestedOutput& X_out) {
	int N_in = ::open(S_from.c_str(), O_RDONLY | O_CLOEXEC);
	if (N_in < 0) return errno == ENOENT ? std::string() : strFormat("%s (reading it)", strerror(errno));
	char        Sa_buf[65536];
	std::string S_why;
	for (;;) {
		ssize_t N_got = read(N_in, Sa_buf, sizeof(Sa_buf));
		if (N_got < 0 && errno == EINTR) continue;
		if (N_got < 0) S_why = strFormat("%s (reading it)", strerror(errno));
		if (N_got <= 0) break;
		if (!X_out.write(Sa_buf, (size_t)N_got)) {
			S_why = strerror(errno);
			break;
		}
	}
	close(N_in);
	return S_why;
}

// Longest file name (without its folder) that the file systems take.
const size_t N_NAME_MAX = 255;

// S_final followed by S_suffix, its own name shortened where the two would
// make a name too long: the suffix alone keeps it apart from any other.
std::string _tempName(const std::string& S_final, const std::string& S_suffix) {
	size_t N_slash = S_final.rfind('/');
	size_t N_base  = N_slash == std::string::npos ? 0 : N_slash + 1;
	size_t N_keep  = S_final.size() - N_base;
	if (N_keep + S_suffix.size() > N_NAME_MAX) N_keep = N_NAME_MAX - S_suffix.size();
	return S_final.substr(0, N_base + N_keep) + S_suffix;
}

} // namespace

cExporter::cExporter() = default;

cExporter::~cExporter() {}

void cExporter::_createTemp(const std::string& S_final, bool B_append, const char* S_func, const char* S_failure) {
	// A folder under the final name would refuse the rename only once the
	// file is written; a link to a folder is replaced as any link is.
	struct stat X_st;
	if (lstat(S_final.c_str(), &X_st) == 0 && S_ISDIR(X_st.st_mode))
		haltMsg(S_func, "%s [%s]: a folder has that name", S_failure, S_final.c_str());
	// The process id keeps the names of two runs apart, the count those of one
	// run; a name left by a killed process of the same id is passed over.
	static std::atomic<unsigned> N_count{0};
	for (;;) {
		S_path     = S_final;
		S_tempPath = _tempName(S_final, strFormat(".part.%ld.%u", (long)getpid(), ++N_count));
		// Held before it exists, so that no moment leaves it made but not held.
		N_slot      = holdUnfinished(S_tempPath.c_str());
		N_fd        = ::open(S_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
		int N_errno = errno;
		if (N_fd < 0) {
			releaseUnfinished(N_slot);
			N_slot = -1;
			if (N_errno == EEXIST) continue;
			S_tempPath.clear();
			haltMsg(S_func, "%s [%s]: %s", S_failure, S_final.c_str(), strerror(N_errno));
		}
		X_out = std::make_unique<cDigestedOutput>(N_fd);
		if (B_append) {
			std::string S_why = _copyFile(S_final, *X_out);
			if (!S_why.empty()) _writeFailed(S_func, S_why.c_str());
		}
		return;
	}
}

namespace {

// The folder of S_path, for its directory entries.
std::string _folderOf(const std::string& S_path) {
	size_t N_slash = S_path.rfind('/');
	if (N_slash == std::string::npos) return ".";
	return N_slash == 0 ? "/" : S_path.substr(0, N_slash);
}

// The folder's entries (the rename) to the disk; the reason of a failure, or
// empty.  A file system that cannot flush a folder (it says EINVAL) keeps
// its entries its own way.
std::string _syncFolder(const std::string& S_path) {
	int N_dir = ::open(_folderOf(S_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (N_dir < 0) return strerror(errno);
	std::string S_why;
	if (fsync(N_dir) != 0 && errno != EINVAL && errno != ENOTSUP) S_why = strerror(errno);
	close(N_dir);
	return S_why;
}

} // namespace

// "Always whole" holds after a power loss too: the data of the complete file
// reach the disk before the rename makes it the file of its name, and the
// rename reaches the disk before the run goes on (else a crash of the system
// could leave the final name on an empty or short file, or the old file
// back in place after the run said that the new one was written).
void cExporter::_finish(bool B_flushed, const char* S_func, const char* S_why) {
	if (!B_flushed) _writeFailed(S_func, S_why);
	const uint64_t               N_bytes  = X_out->bytes();
	std::shared_ptr<cFileDigest> X_digest = X_out->finish();
	X_out.reset();
	if (fsync(N_fd) != 0) {
		std::string S_flush = strFormat("the complete file cannot be flushed to the disk (%s)", strerror(errno));
		_writeFailed(S_func, S_flush.c_str());
	}
	// The file on disk holds the bytes the digest was taken of: all of them
	// (no other writer added any), under the final name after the rename.
	struct stat X_written, X_named;
	bool        B_whole = fstat(N_fd, &X_written) == 0 && (uint64_t)X_written.st_size == N_bytes;
	int         N_close = close(N_fd);
	N_fd                = -1;
	// A file system may report a failed write only at the close.
	if (N_close != 0) _writeFailed(S_func, strerror(errno));
	// A file completed after a signal stopped the run is removed, as one
	// not finished: the stop's handler ends the process.
	if (!nameUnfinished(N_slot)) awaitDeclaredStop();
	if (rename(S_tempPath.c_str(), S_path.c_str()) != 0) {
		std::string S_rename = strFormat("the complete file [%s] cannot take its name (%s)", S_tempPath.c_str(),
		                                 strerror(errno));
		_writeFailed(S_func, S_rename.c_str());
	}
	releaseUnfinished(N_slot);
	N_slot = -1;
	S_tempPath.clear();
	B_whole = B_whole && lstat(S_path.c_str(), &X_named) == 0 && X_named.st_dev == X_written.st_dev &&
	          X_named.st_ino == X_written.st_ino && X_named.st_size == X_written.st_size &&
	          X_named.st_mtim.tv_sec == X_written.st_mtim.tv_sec && X_named.st_mtim.tv_nsec == X_written.st_mtim.tv_nsec;
	recordWrittenFile(S_path, B_whole ? X_digest : nullptr);
	std::string S_folder = _syncFolder(S_path);
	if (!S_folder.empty()) {
		std::string S_flush = strFormat("its folder cannot be flushed to the disk after the rename (%s)", S_folder.c_str());
		_writeFailed(S_func, S_flush.c_str());
	}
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

// Text and binary files are written alike.
cPlainExporter::cPlainExporter(const char* S_ext, bool B_append, bool) {
	_openFile(S_ext, B_append, "cPlainExporter", "Failed to open export file");
}

void cPlainExporter::_openFile(const char* S_ext, bool B_append, const char* S_func, const char* S_failure) {
	_createTemp(exportPath(S_ext), B_append, S_func, S_failure);
}

cPlainExporter::~cPlainExporter() {
	_close("~cPlainExporter");
	S_path.clear();
}

void cPlainExporter::_close(const char* S_func) {
	if (N_fd < 0) return;
	// The last block reaches the file only here, so its failure counts too.
	bool B_flushed = X_out->flush();
	_finish(B_flushed, S_func, strerror(errno));
}

void cPlainExporter::open(const char* S_ext) {
	_close("open");
	_openFile(S_ext, false, "open", "Can't open export file");
}

const char* cPlainExporter::_lastError() { return strerror(errno); }

bool cPlainExporter::_writeRaw(const void* Vp_data, size_t N_size) { return X_out->write(Vp_data, N_size); }

// --- Gzip files --------------------------------------------------------------------

namespace {

// Writes shorter than this are gathered before they go to the compressor.
const size_t N_GZ_PENDING = 1 << 16;
// The compressor takes an unsigned count: longer writes go in pieces.
const size_t N_GZ_PIECE = (size_t)1 << 30;

} // namespace

// The binary flag makes no difference to a gzip file.  An append adds a
// further gzip member after a copy of the file.
cGzipExporter::cGzipExporter(const char* S_ext, bool B_append, bool) {
	_openFile(S_ext, B_append, "cGzipExporter", "Failed to open export file");
}

void cGzipExporter::_openFile(const char* S_ext, bool B_append, const char* S_func, const char* S_failure) {
	_createTemp(exportPath(S_ext), B_append, S_func, S_failure);
	// gzwrite's settings: the default level, a 32 KiB window with the gzip
	// header and trailer, the default memory level and strategy.
	X_zip = z_stream{};
	if (deflateInit2(&X_zip, Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
		haltMsg(S_func, "%s [%s]: the compressed stream cannot be started", S_failure, S_path.c_str());
	B_deflating = true;
	S_zipError  = nullptr;
	Na_pending.clear();
	Na_pending.reserve(N_GZ_PENDING);
}

cGzipExporter::~cGzipExporter() {
	_close("~cGzipExporter");
	logVerbose(0, "~cGzipExporter", "[%s] closed\n", S_path.c_str());
	S_path.clear();
}

bool cGzipExporter::_deflate(const unsigned char* P_data, size_t N_size, int N_flush) {
	do {
		size_t N_piece = std::min(N_size, N_GZ_PIECE);
		int    N_mode  = N_piece == N_size ? N_flush : Z_NO_FLUSH;
		X_zip.next_in  = const_cast<unsigned char*>(P_data);
		X_zip.avail_in = (uInt)N_piece;
		int N_ret;
		do {
			size_t N_room   = 0;
			char*  S_room   = X_out->room(N_room);
			X_zip.next_out  = (Bytef*)S_room;
			X_zip.avail_out = (uInt)std::min<size_t>(N_room, UINT_MAX);
			uInt N_offered  = X_zip.avail_out;
			N_ret           = deflate(&X_zip, N_mode);
			if (N_ret == Z_STREAM_ERROR) {
				S_zipError = "the compressed stream failed";
				return false;
			}
			if (!X_out->commit(N_offered - X_zip.avail_out)) return false;
		} while (X_zip.avail_out == 0 || X_zip.avail_in > 0 || (N_mode == Z_FINISH && N_ret != Z_STREAM_END));
		P_data += N_piece;
		N_size -= N_piece;
	} while (N_size > 0);
	return true;
}

void cGzipExporter::_close(const char* S_func) {
	if (!B_deflating) return;
	B_deflating = false;
	// The rest of the compressed stream and its trailer.
	bool B_flushed = _deflate(Na_pending.data(), Na_pending.size(), Z_FINISH) && X_out->flush();
	int  N_errno   = errno;
	deflateEnd(&X_zip);
	Na_pending.clear();
	_finish(B_flushed, S_func, S_zipError ? S_zipError : strerror(N_errno));
}

void cGzipExporter::open(const char* S_ext) {
	_close("open");
	_openFile(S_ext, false, "open", "Can't open export file");
}

const char* cGzipExporter::_lastError() { return S_zipError ? S_zipError : strerror(errno); }

bool cGzipExporter::_writeRaw(const void* Vp_data, size_t N_size) {
	const unsigned char* P_data = (const unsigned char*)Vp_data;
	if (Na_pending.size() + N_size < N_GZ_PENDING) {
		Na_pending.insert(Na_pending.end(), P_data, P_data + N_size);
		return true;
	}
	if (!Na_pending.empty()) {
		if (!_deflate(Na_pending.data(), Na_pending.size(), Z_NO_FLUSH)) return false;
		Na_pending.clear();
	}
	if (N_size < N_GZ_PENDING) {
		Na_pending.assign(P_data, P_data + N_size);
		return true;
	}
	return _deflate(P_data, N_size, Z_NO_FLUSH);
}

// --- Names ---------------------------------------------------------------------------

namespace {

// A limit of the folder's file system, or N_default where it sets none.
long _folderLimit(const std::string& S_folder, int N_name, long N_default) {
	errno        = 0;
	long N_limit = pathconf(S_folder.c_str(), N_name);
	return N_limit > 0 ? N_limit : N_default;
}

// A result name as a file name pattern: a part in angle brackets stands for any text.
std::string _namePattern(const std::string& S_name) {
	std::string S_pattern;
	for (size_t i = 0; i < S_name.size(); i++) {
		size_t N_close = S_name[i] == '<' ? S_name.find('>', i) : std::string::npos;
		if (N_close != std::string::npos) {
			S_pattern += '*';
			i = N_close;
		} else {
			if (strchr("*?[\\", S_name[i])) S_pattern += '\\';
			S_pattern += S_name[i];
		}
	}
	return S_pattern;
}

// The first folder (not a link to one) of S_folder whose name is S_base, a
// dot and a name matching one of Sa_pattern: its name and that pattern's
// index, or false.
bool _folderAtResultName(const std::string& S_folder, const std::string& S_base,
                         const std::vector<std::string>& Sa_pattern, std::string& S_found, size_t& N_which) {
	DIR* X_dir = opendir(S_folder.c_str());
	if (!X_dir) return false;
	const std::string S_lead = S_base + ".";
	bool              B_found = false;
	while (dirent* X_ent = readdir(X_dir)) {
		std::string S_entry = X_ent->d_name;
		if (S_entry.compare(0, S_lead.size(), S_lead) != 0) continue;
		std::string S_rest = S_entry.substr(S_lead.size());
		for (N_which = 0; N_which < Sa_pattern.size(); N_which++)
			if (fnmatch(Sa_pattern[N_which].c_str(), S_rest.c_str(), 0) == 0) break;
		if (N_which == Sa_pattern.size()) continue;
		std::string S_path = S_folder + "/" + S_entry;
		struct stat X_st;
		if (lstat(S_path.c_str(), &X_st) == 0 && S_ISDIR(X_st.st_mode)) {
			S_found = S_path;
			B_found = true;
			break;
		}
	}
	closedir(X_dir);
	return B_found;
}

// A folder under a result name would refuse its file only once the file is
// complete, after the analysis.
void _refuseFoldersAtResultNames(const char* S_func, const std::vector<std::string>& Sa_names) {
	const std::string S_prefix = outputSettings().S_prefix;
	const std::string S_any    = exportPath("x");
	const size_t      N_slash  = S_any.rfind('/');
	const std::string S_base   = S_prefix.substr(N_slash == std::string::npos ? 0 : N_slash + 1);
	std::vector<std::string> Sa_pattern;
	for (const std::string& S_name : Sa_names) Sa_pattern.push_back(_namePattern(S_name));
	std::string S_found;
	size_t      N_which = 0;
	if (!_folderAtResultName(_folderOf(S_any), S_base, Sa_pattern, S_found, N_which)) return;
	if (N_slash == std::string::npos) S_found = S_found.substr(2); // "./"
	haltMsg(S_func,
	        "Result files cannot be made under the output prefix [%s]: the folder [%s] has the name of a result file "
	        "(<out>.%s), which could take its place only once written, after the analysis; move the folder away or "
	        "give --out another prefix",
	        S_prefix.c_str(), S_found.c_str(), Sa_names[N_which].c_str());
}

} // namespace

void checkResultNames(size_t N_longest, const char* S_longest, const std::vector<std::string>& Sa_names) {
	const char*       S_func    = "checkResultNames";
	const std::string S_prefix  = outputSettings().S_prefix;
	const std::string S_final   = exportPath(std::string(N_longest, 'x').c_str());
	const std::string S_folder  = _folderOf(S_final);
	const size_t      N_slash   = S_final.rfind('/');
	const size_t      N_name    = N_slash == std::string::npos ? S_final.size() : S_final.size() - N_slash - 1;
	const long        N_nameMax = _folderLimit(S_folder, _PC_NAME_MAX, (long)N_NAME_MAX);
	if (N_name > (size_t)N_nameMax)
		haltMsg(S_func,
		        "Result files cannot be made under the output prefix [%s]: a run writes files named by the prefix, a dot "
		        "and up to [%d] more characters (%s), and such a name of [%d] characters after the folder is longer than "
		        "the [%d] that the file system of the folder [%s] takes; give --out a prefix of at most [%d] characters "
		        "after its folder",
		        S_prefix.c_str(), (int)N_longest, S_longest, (int)N_name, (int)N_nameMax, S_folder.c_str(),
		        (int)((size_t)N_nameMax - N_longest - 1));
	// The temporary name adds ".part.", the process id and a count; a path
	// must also fit the slots that hold the unfinished files' names.
	const std::string S_temp    = _tempName(S_final, strFormat(".part.%ld.%u", (long)getpid(), 4294967295u));
	const long        N_pathMax = std::min(_folderLimit(S_folder, _PC_PATH_MAX, 4096), 4096L);
	if (S_temp.size() >= (size_t)N_pathMax)
		haltMsg(S_func,
		        "Result files cannot be made under the output prefix [%s]: their paths, with the temporary names they "
		        "are written under, would be longer than the [%d] characters a path may have; give --out a shorter "
		        "prefix",
		        S_prefix.c_str(), (int)N_pathMax - 1);
	// A folder that takes no new file (its permissions, a read-only file
	// system) would be found only once the first result is complete.
	const std::string S_probe = _tempName(S_final, strFormat(".part.%ld.probe", (long)getpid()));
	int               N_fd    = ::open(S_probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
	if (N_fd < 0 && errno != EEXIST)
		haltMsg(S_func,
		        "Result files cannot be made under the output prefix [%s]: no file can be created in the folder [%s] "
		        "(%s); give --out a prefix in a folder that can be written",
		        S_prefix.c_str(), S_folder.c_str(), strerror(errno));
	if (N_fd >= 0) {
		close(N_fd);
		unlink(S_probe.c_str());
	}
	_refuseFoldersAtResultNames(S_func, Sa_names);
}

// --- Factory -------------------------------------------------------------------------

cExporter* createExporter(const char* S_ext, bool B_append, bool B_binary, int N_gzMode) {
	bool B_gzip = N_gzMode == 1 || (N_gzMode != 0 && _settings().B_gzip);
	if (B_gzip) return new cGzipExporter(S_ext, B_append, B_binary);
	return new cPlainExporter(S_ext, B_append, B_binary);
}
