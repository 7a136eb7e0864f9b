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

// True for a path that names a place under the storage: not empty, not
// absolute, no ".." component.
bool isStorageRelativePath(const char* S_relPath);

// Opens a reference file by its path relative to the storage
// ("<storage>/<relative path>", or the path itself before the storage is
// set), creating the directories along it first.  A missing file is
// downloaded from the configured FTP server (anonymous login, the remote
// directory being the part of the path before its last "/") into its
// directory.  Without a server, on a failed download or for a refused path
// (absolute or holding "..") the returned stream carries the failure flag.
// The working directory never changes.  The caller deletes the stream.
cStrFile* fetchStorageFile(DataStorage& X_storage, const char* S_relPath);
