// Result-file writers: plain or gzip-compressed files named by the output
// prefix, a dot and an extension.  Deleting a writer closes its file.  Every
// write is checked: a failed write or close (a full disk, a closed pipe)
// halts naming the file, so a short result file never passes for complete.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <zlib.h>

#include "frame/common.h"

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
	cExporter()                            = default;
	cExporter(const cExporter&)            = delete;
	cExporter& operator=(const cExporter&) = delete;
	virtual ~cExporter() {}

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

	const char* getPath() const { return S_path.c_str(); }
	virtual bool isOpen() const = 0;

protected:
	// Writes all bytes; false on a failed write.
	virtual bool _writeRaw(const void* Vp_data, size_t N_size) = 0;
	// Why the last write failed.
	virtual const char* _lastError() = 0;
	[[noreturn]] void _writeFailed(const char* S_func, const char* S_why) const;
	void _assertOpen(const char* S_func) const;

	std::string S_path;
};

class cPlainExporter : public cExporter {
public:
	cPlainExporter(const char* S_ext, bool B_append, bool B_binary);
	~cPlainExporter() override;
	void open(const char* S_ext) override;
	bool isOpen() const override { return X_file != nullptr; }

protected:
	bool        _writeRaw(const void* Vp_data, size_t N_size) override;
	const char* _lastError() override;

private:
	void  _close(const char* S_func);
	FILE* X_file = nullptr;
};

class cGzipExporter : public cExporter {
public:
	cGzipExporter(const char* S_ext, bool B_append, bool B_binary);
	~cGzipExporter() override;
	void open(const char* S_ext) override;
	bool isOpen() const override { return X_file != nullptr; }

protected:
	bool        _writeRaw(const void* Vp_data, size_t N_size) override;
	const char* _lastError() override;

private:
	void   _close(const char* S_func);
	gzFile X_file = nullptr;
};

// A new writer with its file open: plain for N_gzMode 0, gzip-compressed for
// 1, gzip-compressed exactly when the output settings say so (--gz) for any
// other value.  The caller deletes it when the file is complete.
cExporter* createExporter(const char* S_ext, bool B_append = false, bool B_binary = false, int N_gzMode = 255);

// Text of a string field held as a C text or a std::string.
inline const char* exportText(const char* S) { return S ? S : ""; }
inline const char* exportText(const std::string& S) { return S.c_str(); }

template <class D>
void cExporter::putSampleValues(const D* X_io, const double* Ra_value) {
	size_t N_idx = 0;
	for (const auto* X_samp : X_io->Xa_sample)
		fmt("%s\t%s\t%g\n", exportText(X_samp->S_FID), exportText(X_samp->S_IID), Ra_value[N_idx++]);
}
