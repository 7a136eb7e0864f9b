/*
 * Resolves relative reference-file names against one process-wide storage directory and opens
 * them, downloading over FTP what cannot be opened locally. A request is checked first, then
 * joined to the storage path, its directories are made, and the file is tried; the download and a
 * second try follow only if that fails and a server is configured. Until init has run, paths
 * resolve against the working directory.
 */
#include "frame/datastorage.h"

#include <sys/stat.h>
#include <sys/types.h>

#include "frame/common.h"
#include "frame/ftp.h"
#include "frame/stream.h"

DataStorage& DataStorage::getInstance() {
	static DataStorage X_storage;
	return X_storage;
}

DataStorage& getDataStorage() { return DataStorage::getInstance(); }

void DataStorage::init(const char* S_given) {
	// Must precede the assignment: building a std::string from null is undefined.
	if (!S_given) haltMsg("init", "SYSERR: Data storage path is NULL");
	S_path = S_given;
	B_set  = true;
}

std::string makeStorageDirs(const char* S_relPath) {
	std::string S_dir = S_relPath ? S_relPath : "";
	if (!S_dir.empty() && S_dir.back() == '/') S_dir.pop_back();
	// Starting at 1 keeps the leading "/" of an absolute path from yielding an empty name. For
	// "data/ref/x.txt" this makes "data", then "data/ref", parents first as mkdir needs.
	for (size_t i = 1; i < S_dir.size(); i++) {
		if (S_dir[i] != '/') continue;
		// An existing directory is fine; any other failure shows when the file is opened.
		mkdir(S_dir.substr(0, i).c_str(), 0755);
	}
	size_t N_last = S_dir.rfind('/');
	return N_last == std::string::npos ? std::string() : S_dir.substr(0, N_last);
}

bool isStorageRelativePath(const char* S_relPath) {
	std::string S_rel = S_relPath ? S_relPath : "";
	if (S_rel.empty() || S_rel[0] == '/') return false;
	size_t N_start = 0;
	while (N_start <= S_rel.size()) {
		size_t N_end = S_rel.find('/', N_start);
		if (N_end == std::string::npos) N_end = S_rel.size();
		// Whole components are compared, so "a/../b" is refused while "a..b" passes.
		if (S_rel.compare(N_start, N_end - N_start, "..") == 0) return false;
		N_start = N_end + 1;
	}
	return true;
}

namespace {

// Downloads the file of S_rel into S_localDir from the configured server, the
// remote directory being the part of S_rel before its last "/".
void _download(const std::string& S_rel, const std::string& S_localDir) {
	size_t      N_last     = S_rel.rfind('/');
	std::string S_remote   = N_last == std::string::npos ? std::string() : S_rel.substr(0, N_last);
	std::string S_name     = N_last == std::string::npos ? S_rel : S_rel.substr(N_last + 1);
	cFtpClient  X_client;
	// The && chain stops at the first step that fails, so nothing is requested from a wrong
	// directory.
	bool        B_ok = X_client.DoAnonymousOpen(nullptr, S_remote.c_str()) &&
	                   X_client.DoLCD(("CD " + S_localDir).c_str()) && X_client.DoBinary() &&
	                   X_client.DoGet(S_name.c_str());
	if (X_client.isConnected()) X_client.DoQuit();
	if (!B_ok) LOGWARN("fetchStorageFile", "Download of [%s] failed: %s\n", S_rel.c_str(), X_client.lastError().c_str());
}

} // namespace

cStrFile* fetchStorageFile(DataStorage& X_storage, const char* S_relPath) {
	std::string S_rel = S_relPath ? S_relPath : "";
	if (!isStorageRelativePath(S_rel.c_str())) {
		LOGWARN("fetchStorageFile", "Refused storage path [%s]: it must be relative and hold no \"..\"\n",
		        S_rel.c_str());
		return new cStrFile();
	}
	const char* S_storage = X_storage.getPath();
	// An empty storage path counts as unset, which avoids turning "x" into the absolute "/x".
	std::string S_path    = S_storage && *S_storage ? std::string(S_storage) + "/" + S_rel : S_rel;
	std::string S_dir     = makeStorageDirs(S_path.c_str());
	cStrFile*   X_file    = new cStrFile(S_path.c_str(), nullptr, true, false);
	if (!X_file->failed() || ftpSettings().S_server.empty()) return X_file;
	_download(S_rel, S_dir.empty() ? std::string(".") : S_dir);
	delete X_file;
	// Opened anew whether or not the download worked; the new stream's own state tells the caller.
	return new cStrFile(S_path.c_str(), nullptr, true, false);
}
