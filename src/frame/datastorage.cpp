#include "frame/datastorage.h"

#include <sys/stat.h>
#include <sys/types.h>

#include "frame/common.h"
#include "frame/stream.h"

DataStorage& DataStorage::getInstance() {
	static DataStorage X_storage;
	return X_storage;
}

DataStorage& getDataStorage() { return DataStorage::getInstance(); }

void DataStorage::init(const char* S_given) {
	if (!S_given) haltMsg("init", "SYSERR: Data storage path is NULL");
	S_path = S_given;
	B_set  = true;
}

std::string makeStorageDirs(const char* S_relPath) {
	std::string S_dir = S_relPath ? S_relPath : "";
	if (!S_dir.empty() && S_dir.back() == '/') S_dir.pop_back();
	for (size_t i = 1; i < S_dir.size(); i++) {
		if (S_dir[i] != '/') continue;
		// An existing directory is fine; any other failure shows when the file is opened.
		mkdir(S_dir.substr(0, i).c_str(), 0755);
	}
	size_t N_last = S_dir.rfind('/');
	return N_last == std::string::npos ? std::string() : S_dir.substr(0, N_last);
}

cStrFile* fetchStorageFile(DataStorage& X_storage, const char* S_relPath) {
	std::string S_rel = S_relPath ? S_relPath : "";
	makeStorageDirs(S_rel.c_str());
	cStrFile* X_file = new cStrFile(S_rel.c_str(), nullptr, true, false);
	// Downloading the missing file needs the FTP client; without it the
	// caller sees the failed open and decides.
	return X_file;
}
