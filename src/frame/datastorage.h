// Reference-data storage: the local directory for reference files (--data).
#pragma once
#include <string>

class cStrFile;

class DataStorage {
public:
	static DataStorage& getInstance();
	// Stores a copy of the storage path; a null path halts.
	void init(const char* S_path);
	// The storage path, or null before init.
	const char* getPath() const { return B_set ? S_path.c_str() : nullptr; }

private:
	DataStorage() = default;
	std::string S_path;
	bool        B_set = false;
};

// The process-wide storage.
DataStorage& getDataStorage();

// Creates every directory along S_relPath (one trailing "/" dropped, an
// existing directory is no error) and returns its directory part: the text
// before the last "/", empty when the path has none.
std::string makeStorageDirs(const char* S_relPath);

// Opens a reference file by its path relative to the storage, creating the
// directories along that path first.  A file that is not there yet would be
// downloaded from the reference server; until the FTP client exists the
// returned stream carries the failure flag instead.  The caller deletes it.
cStrFile* fetchStorageFile(DataStorage& X_storage, const char* S_relPath);
