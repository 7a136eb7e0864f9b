// Input streams: plain files, gzip-compressed files and standard input behind
// one interface; compression is told from the first two bytes, not the name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// What the input streams take from the options.  Start-up hands them in
// once, right after the options are read; until then empty lines end input.
struct StreamSettings {
	bool B_passEmptyLine = false; // --passemptyline: empty lines are skipped, not the end of input
};
void                  setStreamSettings(const StreamSettings& X_settings);
const StreamSettings& streamSettings();

class cStream {
public:
	cStream() = default;
	cStream(const cStream&)            = delete;
	cStream& operator=(const cStream&) = delete;
	virtual ~cStream();

	// Returns false on success, true on failure (only a quiet open fails
	// without halting).  Closes whatever the stream held first.
	virtual bool open(const char* S_path, const char* S_desc = nullptr, bool B_quiet = false,
	                  bool B_binary = false) = 0;
	virtual int  close() = 0;
	virtual bool eof()   = 0;
	// One line (with its line feed) of at most N_size - 1 characters; null at
	// the end of the input or at an empty line (one beginning with a carriage
	// return or line feed), except that empty lines are skipped when the
	// stream settings pass them (--passemptyline).  A longer line comes back
	// in pieces: cStrFile::isLineCut tells that the next call continues it.
	// A line of exactly N_size - 1 characters comes back whole, without its
	// line feed.  A line feed, a carriage return with a line feed, and a
	// carriage return alone (old Mac text, handed back as a line feed) all
	// end a line.
	virtual char*   getLine(char* S_buf, int N_size) = 0;
	virtual int64_t tell()                           = 0;
	virtual int64_t seek(int64_t N_offset, int N_whence) = 0;
	// Byte reads: the number of bytes read, short at the end of the input.
	virtual size_t read(char* S_buf, size_t N_bytes)          = 0;
	virtual size_t read(unsigned char* Na_buf, size_t N_bytes) = 0;
	virtual size_t read(void* P_buf, size_t N_bytes)          = 0;
	// Item reads: the number of whole 4- or 8-byte items read.
	virtual size_t read(int32_t* Na_buf, size_t N_items) = 0;
	virtual size_t read(double* Ra_buf, size_t N_items)  = 0;
	virtual int    rewind()                              = 0;
	// The resolved path of the last open (owned by the stream), or null.
	virtual const char* getPath();

	// Further item types of the same sizes, so that no typed buffer falls
	// through to the byte read of read(void*).
	size_t read(uint32_t* Na_buf, size_t N_items) { return read((int32_t*)Na_buf, N_items); }
	size_t read(float* Ra_buf, size_t N_items) { return read((int32_t*)(void*)Ra_buf, N_items); }
	size_t read(int64_t* Na_buf, size_t N_items) { return read((double*)(void*)Na_buf, N_items); }
	size_t read(uint64_t* Na_buf, size_t N_items) { return read((double*)(void*)Na_buf, N_items); }

protected:
	void _setPaths(const char* S_resolved);
	void _freePaths();

	const char* S_desc     = nullptr; // not owned
	char*       S_keptPath = nullptr; // what getPath returns
	char*       S_path     = nullptr; // resolved path; null when nothing is open
	void*       X_handle   = nullptr; // FILE* or gzFile
};

// Reads of a compressed stream that zlib reports as corrupt or cut short halt
// naming the file: such an end is no clean end of the input.  The line reads
// drop a UTF-8 byte-order mark at the start of the input, and halt on text
// in UTF-16, naming the file and the encoding.  Without
// --passemptyline an empty line ends the line reads; when non-empty lines
// follow it, a WARNING names the file and the line.
class cStrFile : public cStream {
public:
	// Empty stream: nothing open, failed set.
	cStrFile();
	// Opens at once; failed() tells the result of a quiet open.
	cStrFile(const char* S_path, const char* S_desc = nullptr, bool B_quiet = false, bool B_binary = false);
	// Wraps an already open plain C file and takes it over.
	explicit cStrFile(FILE* H_file);
	~cStrFile() override;

	using cStream::read;

	bool    open(const char* S_path, const char* S_desc = nullptr, bool B_quiet = false,
	             bool B_binary = false) override;
	int     close() override;
	bool    eof() override;
	char*   getLine(char* S_buf, int N_size) override;
	int64_t tell() override;
	int64_t seek(int64_t N_offset, int N_whence) override;
	size_t  read(char* S_buf, size_t N_bytes) override;
	size_t  read(unsigned char* Na_buf, size_t N_bytes) override;
	size_t  read(void* P_buf, size_t N_bytes) override;
	size_t  read(int32_t* Na_buf, size_t N_items) override;
	size_t  read(double* Ra_buf, size_t N_items) override;
	int     rewind() override;

	bool   isEnd();
	bool   failed() const { return B_failed; }
	// From here on, for this stream whatever it opens: a line that the input
	// ends before its line end halts, naming the file.  For the files that a
	// run writes and a later run reads back, whose last line is never left
	// open: a file cut short inside its last line (a run stopped while
	// writing it) is refused instead of read with a cut value.
	void   requireLineEnd() { B_lineEndRequired = true; }
	// From here on, for this stream: a line that readLine or nextLine hands
	// out holding a NUL byte halts, naming the file, the line and the
	// character.  For the files that name samples: text read up to such a
	// byte would end there, and an ID cut short names another sample or none.
	void   refuseNulBytes() { B_nulRefused = true; }
	// True when reads go through zlib: gzip data, or a pipe or standard input.
	bool   isGzip() const { return B_gzip; }
	// True when the last getLine filled the buffer before the end of its
	// line: the next getLine returns the rest of that line.
	bool   isLineCut() const { return B_cut; }
	// Number in the file (from 1) of the last line that getLine finished or
	// readLine returned, empty lines included; 0 before the first.
	int64_t lineNumber() const { return N_lineNo; }
	size_t readInts(int32_t* Na_buf, size_t N_items);
	// One line of any length without its line end, in memory the caller
	// releases with free(); null at the end of the input or at an empty line
	// (or one that begins with a NUL byte), except that empty lines are
	// skipped when the stream settings pass them (--passemptyline), as
	// getLine skips them.  A line feed, a carriage return with a line feed,
	// and a carriage return alone all end a line.
	char*  readLine();
	// One line of any length without its line end, empty lines included (the
	// readers whose empty lines carry meaning); false only at the end of the input.
	bool   nextLine(std::string& S_line);

	// Bytes that readLine and nextLine read from the handle at once; the
	// lines are cut out of these blocks.
	static const size_t N_LINE_BLOCK = (size_t)1 << 17;

private:
	// How _takeLine found its line.
	enum eLineEnd { LINE_NONE = 0, LINE_AT_END = 1, LINE_ENDED = 2 };

	bool   _openResolved(const char* S_resolved);
	void   _endRecord();
	eLineEnd _takeLine(std::string& S_out);
	bool   _fillHeld();
	bool   _fail(bool B_quiet, const char* S_shown);
	char*  _rawPiece(char* S_buf, int N_size);
	char*  _readPiece(char* S_buf, int N_size);
	eLineEnd _atLineEnd();
	void   _unendedLine(int64_t N_line);
	void   _refuseNul(const std::string& S_line);
	bool   _endsLine(int N_ch);
	int    _getc();
	void   _unget(int N_ch);
	void   _hold(const char* S_text, size_t N_len);
	size_t _held() const { return S_held.size() - N_heldAt; }
	void   _dropHeld();
	void   _checkGzip();
	void   _skipByteOrderMark();
	void   _warnStopAtEmptyLine(const char* S_func);
	size_t _readBytes(void* P_buf, size_t N_bytes);
	size_t _readItems(void* P_buf, size_t N_size, size_t N_items);

	bool B_gzip   = false; // the handle is a zlib gzip handle
	bool B_failed  = true;
	bool B_binary  = false;
	bool B_stdin   = false;
	bool B_onePass = false; // standard input or a pipe: can be read once only
	bool B_cut     = false;
	bool B_warned  = false; // the empty-line stop was reported for this open
	bool B_lineEndRequired = false; // requireLineEnd
	bool B_nulRefused      = false; // refuseNulBytes
	bool B_atStart = false; // no byte read since the open or the rewind
	// Bytes read from the handle but not handed out yet (the rest of a piece
	// after a lone carriage return, a character looked at): read first.
	std::string S_held;
	size_t      N_heldAt = 0;
	std::string S_lineBuf; // readLine's line before it is handed out
	int64_t     N_lineNo = 0;
	int         N_recordEntry = -1; // in the run's record while zlib reads the file (run_record.h)
};

// Stream kind over a TCP connection to the host of an "http://" address; it
// offers no reading.
class cNetFile : public cStream {
public:
	cNetFile(const char* S_url, const char* S_desc = nullptr);
	~cNetFile() override;

	using cStream::read;

	bool    open(const char* S_url, const char* S_desc = nullptr, bool B_quiet = false,
	             bool B_binary = false) override;
	int     close() override;
	bool    eof() override;
	char*   getLine(char* S_buf, int N_size) override;
	int64_t tell() override;
	int64_t seek(int64_t N_offset, int N_whence) override;
	size_t  read(char* S_buf, size_t N_bytes) override;
	size_t  read(unsigned char* Na_buf, size_t N_bytes) override;
	size_t  read(void* P_buf, size_t N_bytes) override;
	size_t  read(int32_t* Na_buf, size_t N_items) override;
	size_t  read(double* Ra_buf, size_t N_items) override;
	int     rewind() override;

private:
	[[noreturn]] void _unsupported(const char* S_func);
	int N_socket = -1;
};

// Halts, naming the file (S_desc, S_path) and the encoding, when the first
// N_len bytes of a text file (four suffice) show text in UTF-16.  The line
// reads of cStrFile call it at the start of their input; a reader that
// judges a file's first bytes itself calls it first.
void refuseUtf16Text(const char* S_first, size_t N_len, const char* S_desc, const char* S_path);

// Host of an "http://" address in new memory (free()); the port (80 by
// default) goes to *Np_port when given.
char* _getHost(const char* S_url, int* Np_port = nullptr);

