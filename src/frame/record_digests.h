// The SHA-256 digests of the run's record (run_record.h), taken on a thread
// of their own so that the run's reads and writes never wait for them.
//
// A file read is read once more by that thread, through a descriptor of its
// own, while the run reads it: from the start, at most a window ahead of
// the run's reads while the run holds the file (so that a file larger than
// the memory comes from the disk once, the second read finding it in the
// page cache), and to its end once the run is done with it.  Its digest is
// the file's when the file's state at the end of that read is its state at
// the opening (FileState), and none otherwise.
//
// A file written: the writer (cDigestedOutput) writes the file in blocks and
// hands each block, once written, to the thread, which hashes the blocks in
// their order; nothing written is read back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>

// Whether the digests are taken: false in the build that measures what they
// cost (the benchmarks' torvel_nohash), whose record gives every file NA.
bool recordDigests();

// What a change of a file's content moves: its device and inode, its size,
// its modification time and its status change time (to the nanosecond).
struct FileState {
	dev_t    N_dev   = 0;
	ino_t    N_ino   = 0;
	off_t    N_size  = 0;
	nlink_t  N_links = 0;
	timespec X_mtime = {0, 0};
	timespec X_ctime = {0, 0};
};
FileState fileStateOf(const struct stat& X_st);
// Whether a file in state X_now can hold the content it held in X_then.  An
// edit that puts the modification time back still moves the status change
// time; so does a name of the file removed or added (the link count moves),
// which leaves the content as it was.
bool sameContent(const FileState& X_then, const FileState& X_now);

// The digest of one file's content, settled by the thread.
class cFileDigest;

// The digest ("NA" when there is none) and size of a settled digest (after
// waitForDigests; a null digest is NA).
std::string digestText(const std::shared_ptr<cFileDigest>& X_digest, uint64_t& N_bytes);

// Starts the digest of the regular file open as N_fd, in state X_open: the
// thread reads it through a descriptor of its own.  Null when the digests
// are not taken or the file cannot be followed.
std::shared_ptr<cFileDigest> digestInput(int N_fd, const FileState& X_open);
// Another opening of the file in state X_open: the digest serves it when
// it is (or will be) the digest of that state.  The opening is released
// with releaseInput.
bool shareInput(const std::shared_ptr<cFileDigest>& X_digest, const FileState& X_open);
// The run is done with the opening that started the digest: its reads no
// longer hold the thread back.
void releaseInput(const std::shared_ptr<cFileDigest>& X_digest);

// Waits until every digest started before the call is settled.
void waitForDigests();

// The bytes of a file being written, on their way to the file in blocks and
// then to the thread.  Writes go to N_fd (not owned) when a block is full and
// on flush; a failed write returns false with errno set.
class cDigestedOutput {
public:
	explicit cDigestedOutput(int N_fd);
	~cDigestedOutput();
	cDigestedOutput(const cDigestedOutput&)            = delete;
	cDigestedOutput& operator=(const cDigestedOutput&) = delete;

	bool write(const void* P_data, size_t N_size);
	// The free part of the current block, N_room bytes (never none), for a
	// writer that fills it in place; commit tells how much it filled.
	char* room(size_t& N_room);
	bool  commit(size_t N_used);
	// Writes the bytes held in the block.
	bool flush();
	// The bytes given so far.
	uint64_t bytes() const { return N_bytes; }
	// The file is complete (flushed): its digest, settled once the thread has
	// hashed the last block; null when the digests are not taken.
	std::shared_ptr<cFileDigest> finish();

private:
	bool _writeBlock();

	int                          N_fd;
	char*                        S_block = nullptr;
	size_t                       N_used  = 0;
	uint64_t                     N_bytes = 0;
	std::shared_ptr<cFileDigest> X_digest;
};
