// Result-file writers: plain or gzip-compressed files named by the output
// prefix, a dot and an extension.  Every write is checked: a failed write or
// close (a full disk, a closed pipe) halts naming the file, so a short result
// file never passes for complete.
//
// A writer writes under a temporary name beside the final one (the final
// name, ".part." and the process id and a count) and renames the file to its
// final name only after a checked close, when it is deleted.  A file under a
// final name is therefore always whole: a halt, a stop signal or an exit
// before that removes the temporary file (frame/unfinished.h), and the file
// that held the final name before, if any, stays as it was until the rename.
// The complete file is flushed to the disk before the rename, and its folder
// after it, so that a power loss leaves the old file or the new one whole.
// A final name that is a symbolic link is replaced by the regular file: the
// link's target, a file or a folder, is never written.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

#include "frame/common.h"

class cDigestedOutput;

// What the writers take from the options.  Start-up hands them in once, right
// after the options are read; until then the defaults below hold.
struct OutputSettings {
	std::string S_prefix = "res"; // --out: every file is the prefix, a dot and an extension
	bool        B_gzip   = false; // --gz: createExporter's default mode compresses
};
void                  setOutputSettings(const OutputSettings& X_settings);
const OutputSettings& outputSettings();

// The output prefix, a dot and S_ext.
std::string exportPath(const char* S_ext);

class cExporter {
public:
	cExporter();
	cExporter(const cExporter&)            = delete;
	cExporter& operator=(const cExporter&) = delete;
	virtual ~cExporter();

	// Closes the file held and opens the prefix, a dot and S_ext anew for writing from the start.
	virtual void open(const char* S_ext) = 0;
	// Formatted write, as printf; returns the count of characters written.
	int fmt(const char* S_fmt, ...) TS_PRINTF(2, 3);
	int vfmt(const char* S_fmt, va_list X_args);
	// Writes the text without a line end of its own; returns the count of characters written.
	int put(const char* S_text);
	// Writes the text N_count times.
	void put(const char* S_text, int N_count);
	// Writes N_size raw bytes; returns the count written.
	size_t write(const void* Vp_data, size_t N_size);
	// One line "FID\tIID\tvalue" per sample of the dataset's final sample list,
	// Ra_value holding one value per sample in that order.
	template <class D>
	void putSampleValues(const D* X_io, const double* Ra_value);

	// The final name of the file.
	const char* getPath() const { return S_path.c_str(); }
	// The name it is written under until it is complete.
	const char* getTempPath() const { return S_tempPath.c_str(); }
	virtual bool isOpen() const = 0;

protected:
	// Writes all bytes; false on a failed write.
	virtual bool _writeRaw(const void* Vp_data, size_t N_size) = 0;
	// Why the last write failed.
	virtual const char* _lastError() = 0;
	[[noreturn]] void _writeFailed(const char* S_func, const char* S_why);
	void _assertOpen(const char* S_func) const;

	// Creates a new temporary file for the final name S_final, written through
	// X_out; with B_append it starts as a copy of the file under the final
	// name (empty when there is none).  S_failure is the halt's message when
	// the file cannot be made.
	void _createTemp(const std::string& S_final, bool B_append, const char* S_func, const char* S_failure);
	// After the kind wrote its last bytes to X_out (B_flushed false when that
	// failed, S_why saying why): the temporary file is closed and takes the
	// final name, or is removed and the run halts.
	void _finish(bool B_flushed, const char* S_func, const char* S_why);

	std::string S_path;
	std::string S_tempPath;
	int         N_slot = -1; // of the temporary name in frame/unfinished.h
	int         N_fd   = -1; // the temporary file, open while it is written
	// The file's bytes on their way to it, and to the run's record.
	std::unique_ptr<cDigestedOutput> X_out;
};

class cPlainExporter : public cExporter {
public:
	cPlainExporter(const char* S_ext, bool B_append, bool B_binary);
	~cPlainExporter() override;
	void open(const char* S_ext) override;
	bool isOpen() const override { return N_fd >= 0; }

protected:
	bool        _writeRaw(const void* Vp_data, size_t N_size) override;
	const char* _lastError() override;

private:
	void _openFile(const char* S_ext, bool B_append, const char* S_func, const char* S_failure);
	void _close(const char* S_func);
};

// A gzip file as zlib's gzwrite writes it (one member of the default
// compression; an append adds a member), compressed here so that the
// compressed bytes pass through the writer on their way to the file.
class cGzipExporter : public cExporter {
public:
	cGzipExporter(const char* S_ext, bool B_append, bool B_binary);
	~cGzipExporter() override;
	void open(const char* S_ext) override;
	bool isOpen() const override { return B_deflating; }

protected:
	bool        _writeRaw(const void* Vp_data, size_t N_size) override;
	const char* _lastError() override;

private:
	void _openFile(const char* S_ext, bool B_append, const char* S_func, const char* S_failure);
	void _close(const char* S_func);
	// The N_size bytes at P_data through the compressor, and what it gives to
	// X_out; N_flush is zlib's (Z_FINISH ends the member).
	bool _deflate(const unsigned char* P_data, size_t N_size, int N_flush);

	z_stream                   X_zip{};
	bool                       B_deflating = false;
	std::vector<unsigned char> Na_pending; // small writes, compressed together
	const char*                S_zipError  = nullptr;
};

// A new writer with its file open: plain for N_gzMode 0, gzip-compressed for
// 1, gzip-compressed exactly when the output settings say so (--gz) for any
// other value.  The caller deletes it when the file is complete.
cExporter* createExporter(const char* S_ext, bool B_append = false, bool B_binary = false, int N_gzMode = 255);

// Refuses, before any work, an output prefix under which the run's files
// cannot be made: a file name (the prefix's part after its folder, a dot
// and N_longest characters, the longest name after the prefix that a run
// writes, shown as S_longest) longer than the folder's file system takes, a
// path longer than the system takes, a folder in which no file can be
// created, or a folder (not a link to one, which a writer replaces as it
// replaces a link to a file) under a result name: the prefix, a dot and one
// of Sa_names, the names after the prefix that runs write, where a part in
// angle brackets ("<GENE>.geno") stands for any text.  Halts naming the
// prefix and what to give instead.
void checkResultNames(size_t N_longest, const char* S_longest, const std::vector<std::string>& Sa_names);

// Text of a string field held as a C text or a std::string.
inline const char* exportText(const char* S) { return S ? S : ""; }
inline const char* exportText(const std::string& S) { return S.c_str(); }

template <class D>
void cExporter::putSampleValues(const D* X_io, const double* Ra_value) {
	size_t N_idx = 0;
	for (const auto* X_samp : X_io->Xa_sample)
		fmt("%s\t%s\t%g\n", exportText(X_samp->S_FID), exportText(X_samp->S_IID), Ra_value[N_idx++]);
}
