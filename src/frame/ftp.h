// A small client of the File Transfer Protocol (RFC 959) over BSD sockets:
// login, remote directory, transfer type, listings, downloads and uploads.
// Results (listings, the replies to PWD and HELP) are printed on standard
// output; failures (a WARNING, whose text lastError() keeps) and what the
// client is doing go through the program's log.  Every command entry point
// returns whether it succeeded.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

#include <sys/types.h>

// What the client takes from the run, handed in once at start-up.  There is
// no built-in server or password: without a server nothing is contacted.
struct FtpSettings {
	std::string S_server;                 // "host" or "host:port" (port 21 when none); empty: none
	bool        B_runNotes = false;       // the dataset build calls ftpNoteDatasetBuild; no option sets it
	std::string S_anonPassword;           // password of the anonymous login (an e-mail address)
	int32_t     N_connectTimeoutMs = 30000; // limit of every connect and of waiting for a data connection
	int32_t     N_readTimeoutMs    = 30000; // limit of every wait for control or data bytes
};
void               setFtpSettings(const FtpSettings& X_settings);
const FtpSettings& ftpSettings();

// Splits "host" or "host:port" (leading blanks skipped); the port is 21 when
// none is given.  False for an empty host or a port outside 1 to 65535.
bool splitFtpServer(const char* S_server, std::string& S_host, uint16_t& N_port);

// The six numbers of a 227 reply, wherever they stand in its text (RFC 1123):
// the first run of "n,n,n,n,n,n" after the code, each 0 to 255.  False when
// the reply is not 227 or holds no such run.
bool parsePassiveReply(const char* S_reply, int (&Na_num)[6]);

// A command line "VERB arg\r\n" (or "VERB\r\n" for an empty arg) that fits
// the command buffer; false when the argument holds CR, LF or NUL or the line
// would not fit.
bool formatFtpCommand(char* S_buf, size_t N_size, const char* S_verb, const std::string& S_arg);

// A remote file name that may become a local file name: not empty, no "/",
// not "." or "..".
bool isPlainRemoteName(const std::string& S_name);

// Points where the run tells the reference-data side what it does: the
// dataset build (under the settings' B_runNotes) and an analysis by its name.
// In this build they do nothing: no server is contacted and nothing is
// printed, and their callers rely on nothing.
void ftpNoteDatasetBuild();
void ftpNoteAnalysis(const char* S_analysis);
// Points that nothing calls yet: the end of a run and the release of a dataset.
void ftpNoteRunEnd();
void ftpNoteDatasetRelease();
// The socket layer's start-up and clean-up: BSD sockets need neither, so the
// start-up reports the layer ready (1) and the clean-up has nothing to release.
int  ftpSocketsStartup();
void ftpSocketsCleanup();
// Whether the interactive console runs: nothing starts it in this build (0).
int  ftpConsoleRunning();

class cFtpClient {
public:
	static const size_t FTP_BUFFER_SIZE = 1304; // command and reply buffer
	static const size_t FTP_LINE_SIZE   = 1024; // longest reply line kept
	static const size_t FTP_LINE_LIMIT  = 4096; // a longer reply line fails
	static const size_t FTP_REPLY_LINES = 500;  // a reply of more lines fails
	// The greeting fails on this many "120" (ready in n minutes) replies; the
	// whole greeting must also come within the read limit.
	static const size_t FTP_GREETING_WAITS = 5;

	// Takes the settings of the run; tests hand in their own.
	cFtpClient();
	explicit cFtpClient(const FtpSettings& X_settings);
	~cFtpClient();
	cFtpClient(const cFtpClient&)            = delete;
	cFtpClient& operator=(const cFtpClient&) = delete;

	// Disconnected, every socket closed, ASCII type, the local directory ".".
	void Reset();

	// "open HOST[:PORT]", "o HOST[:PORT]" or the host itself.  The greeting,
	// "120" replies before it included, must come within the read limit.
	bool DoOpen(const char* S_cmd);
	// "user NAME" or "user NAME:PASSWORD"; a missing password halts when the
	// server asks for one.
	bool DoLogin(const char* S_cmd);
	// Reset, open S_server (the settings' server when null), anonymous login
	// with the settings' password, then "cd" into S_dir.
	bool DoAnonymousOpen(const char* S_server, const char* S_dir);
	bool DoCD(const char* S_cmd);
	// A three-letter command word and a local directory: later downloads and
	// uploads use that directory.  The process's working directory is kept.
	bool DoLCD(const char* S_cmd);
	bool DoPWD();
	bool DoHelp(const char* S_cmd);
	bool DoAscii();
	bool DoBinary();
	// "ls" (NLST), "dir" (LIST) or "ls PATH" (LIST PATH), over an active-mode
	// data connection; the listing is printed.
	bool DoList(const char* S_cmd);
	// Downloads a remote file into the local directory (passive mode).
	bool DoGet(const char* S_file);
	// Uploads a file of the local directory (active mode).
	bool DoPut(const char* S_file);
	bool DoQuit();
	// Console pieces: the local listing and a shell command; a non-zero exit
	// status is reported and returns false.
	bool DoLLS();
	bool DoShellCommand(const char* S_cmd);
	// Console poller: waits up to N_waitMs on the control socket and on
	// standard input; prints server text followed by the prompt and reads a
	// ready input line into S_input (setting the input-ready flag).
	void PollConsole(int N_waitMs, std::string& S_input);
	// Reads one line of standard input: leading blanks skipped, the line feed
	// and trailing white space removed.  A read failure halts.
	static std::string GetUnixInput();

	bool               isConnected() const { return B_connected != 0; }
	bool               isInputReady() const { return B_inputReady != 0; }
	int                transferType() const { return N_type; }
	const std::string& localDir() const { return S_localDir; }
	// The text of the last failure, empty after a success.
	const std::string& lastError() const { return S_lastError; }

	// Reads one reply (all lines of a multi-line reply); returns its code, or
	// -1 when the connection ended, failed or stayed silent past the limit, or
	// the reply was not ended within the read limit, FTP_LINE_LIMIT bytes a
	// line and FTP_REPLY_LINES lines (the control connection is then closed).
	int GetReply(std::string* S_reply = nullptr);

private:
	bool _needConnection();
	bool _fail(const char* S_fmt, ...) __attribute__((format(printf, 2, 3)));
	bool _sysFail(const char* S_call);
	int  _reply(std::string* S_reply = nullptr);
	// The same with the reply due by X_deadline.
	int  _reply(std::string* S_reply, std::chrono::steady_clock::time_point X_deadline);
	bool _readLine(std::string& S_line, std::chrono::steady_clock::time_point X_deadline, bool B_started);
	bool _lineFailed(int N_ready, ssize_t N_got, bool B_partial);
	bool _send(const char* S_verb, const std::string& S_arg);
	int  _command(const char* S_verb, const std::string& S_arg, std::string* S_reply = nullptr);
	int  _connect(const std::string& S_host, uint16_t N_port);
	int  _connectPeer(uint16_t N_port);
	int  _listenSocket();
	int  _acceptPeer(int H_listen);
	int  _passiveData();
	bool _finishTransfer();
	bool _abortRequested();
	void _abort(int H_data);
	bool _receiveInto(int H_data, FILE* H_file, const char* S_name);
	bool _sendFrom(int H_data, FILE* H_file, const char* S_name);
	std::string _localPath(const std::string& S_name) const;
	static void _close(int& H_sock);
	// Closes the control connection and marks the client disconnected.
	void        _dropControl();

	FtpSettings X_set;
	char        Sa_buf[FTP_BUFFER_SIZE];
	int         B_connected  = 0;
	int         H_listen     = -1;
	int         H_control    = -1;
	int         H_data       = -1;
	int         B_inputReady = 0;
	int         N_type       = 2; // 2 ASCII, 1 binary (image)
	std::string S_localDir   = ".";
	std::string S_lastError;
};
