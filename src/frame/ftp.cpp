/*
 * Speaks the client side of FTP over IPv4: a command is formatted as one line, sent on the control
 * connection, and judged by the three-digit code of the reply. DoOpen comes first, then DoLogin,
 * and commands that need the server stop at once while B_connected is 0. Downloads get their data
 * connection by PASV, whereas listings and uploads listen locally and announce the port by PORT. A
 * failure is logged and kept in S_lastError, and a control connection whose replies can no longer
 * be matched to commands is closed. The sockets are members holding -1 when unused, so Reset and
 * the destructor can close whatever a command left open.
 */
#include "frame/ftp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/common.h"

namespace {

FtpSettings X_ftpSettings;

// The name the client's failures are logged under.
const char* const S_FTP = "cFtpClient";

// The result points into S itself, so it is valid only as long as that text is. Line ends are not
// skipped.
const char* _skipBlanks(const char* S) {
	while (*S == ' ' || *S == '\t') S++;
	return S;
}

// Waits until the descriptor is readable (or writable): 1 ready, 0 time
// limit reached, -1 failure.
int _waitFor(int H_fd, short N_events, int N_timeoutMs) {
	pollfd X_fd{H_fd, N_events, 0};
	for (;;) {
		int N_ret = poll(&X_fd, 1, N_timeoutMs);
		// A signal that interrupts the wait is not a failure: poll starts over with the whole
		// N_timeoutMs.
		if (N_ret < 0 && errno == EINTR) continue;
		// The returned events are not examined, so 1 also covers a hang-up or an error on the
		// descriptor; the call that follows (recv, accept or getsockopt) tells which it was.
		return N_ret < 0 ? -1 : (N_ret == 0 ? 0 : 1);
	}
}

// Sends and receives on the socket give up after the limit instead of blocking.
void _setSendLimit(int H_sock, int N_timeoutMs) {
	// timeval wants seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
	timeval X_tv{N_timeoutMs / 1000, (N_timeoutMs % 1000) * 1000};
	setsockopt(H_sock, SOL_SOCKET, SO_SNDTIMEO, &X_tv, sizeof(X_tv));
}

bool _sendAll(int H_sock, const char* S_data, size_t N_len) {
	while (N_len) {
		// A send may take only part of the data, so the loop advances by what was taken.
		// MSG_NOSIGNAL turns a connection closed by the peer into an error return; without it
		// SIGPIPE could end the whole run.
		ssize_t N_sent = send(H_sock, S_data, N_len, MSG_NOSIGNAL);
		if (N_sent < 0 && errno == EINTR) continue;
		if (N_sent <= 0) return false;
		S_data += N_sent;
		N_len -= (size_t)N_sent;
	}
	return true;
}

// False also for a peer that is not IPv4; X_addr may be used only on true.
bool _peerAddress(int H_sock, sockaddr_in& X_addr) {
	socklen_t N_len = sizeof(X_addr);
	return getpeername(H_sock, (sockaddr*)&X_addr, &N_len) == 0 && X_addr.sin_family == AF_INET;
}

std::string _addressText(const sockaddr_in& X_addr) {
	char Sa_ip[INET_ADDRSTRLEN] = "";
	inet_ntop(AF_INET, &X_addr.sin_addr, Sa_ip, sizeof(Sa_ip));
	return Sa_ip;
}

// Progress lines end in a carriage return: shown only where standard output
// is a terminal, so that a redirected output gets whole lines.
void _progress(const char* S_fmt, ...) __attribute__((format(printf, 1, 2)));
void _progress(const char* S_fmt, ...) {
	if (!isatty(STDOUT_FILENO)) return;
	va_list X_args;
	va_start(X_args, S_fmt);
	vprintf(S_fmt, X_args);
	va_end(X_args);
	// The text has no line feed, so without the flush it could sit in the output buffer instead of
	// showing up.
	fflush(stdout);
}

// A 1xx code means that the server has started on the command and that another reply will follow.
// The -1 of a failed exchange falls in neither this range nor the next one.
bool _isPositivePreliminary(int N_code) { return N_code >= 100 && N_code < 200; }
bool _isCompletion(int N_code) { return N_code >= 200 && N_code < 300; }

} // namespace

void               setFtpSettings(const FtpSettings& X_settings) { X_ftpSettings = X_settings; }
const FtpSettings& ftpSettings() { return X_ftpSettings; }

// Splits "host:2121" into host and 2121; a text without a colon gets port 21, while "host:" with
// nothing after the colon is refused. The outputs count only on true, since N_port is already set
// to 21 when a port is refused.
bool splitFtpServer(const char* S_server, std::string& S_host, uint16_t& N_port) {
	std::string S_text = _skipBlanks(S_server ? S_server : "");
	while (!S_text.empty() && isspace((unsigned char)S_text.back())) S_text.pop_back();
	N_port      = 21;
	size_t N_at = S_text.rfind(':');
	if (N_at != std::string::npos) {
		std::string S_port = S_text.substr(N_at + 1);
		// At most five digits are let through, so strtol cannot overflow; the range check after it
		// then refuses 0 and 65536 to 99999.
		if (S_port.empty() || S_port.size() > 5 || S_port.find_first_not_of("0123456789") != std::string::npos)
			return false;
		long N_val = strtol(S_port.c_str(), nullptr, 10);
		if (N_val < 1 || N_val > 65535) return false;
		N_port = (uint16_t)N_val;
		S_text.resize(N_at);
	}
	S_host = S_text;
	return !S_host.empty() && S_host.find_first_of(" \t") == std::string::npos;
}

// Looks for six comma-separated numbers from 0 to 255 anywhere after the code, because servers
// word the rest of the line differently. On false Na_num may hold the numbers of a broken-off run.
bool parsePassiveReply(const char* S_reply, int (&Na_num)[6]) {
	if (!S_reply || strncmp(S_reply, "227", 3) != 0) return false;
	// A run that breaks off does not end the search: in "227 v2 (10,0,0,5,195,80)" the run
	// starting at 2 stops at the blank, and the scan goes on until it reaches 10.
	for (const char* S = S_reply + 3; *S; S++) {
		if (!isdigit((unsigned char)*S)) continue;
		// A candidate run: six numbers separated by commas.
		const char* P = S;
		int         i = 0;
		for (; i < 6; i++) {
			if (!isdigit((unsigned char)*P)) break;
			long N_val = 0;
			// Reading stops after four digits so that N_val cannot overflow; a further digit or a
			// value above 255 then rejects the run.
			int  N_dig = 0;
			while (isdigit((unsigned char)*P) && N_dig < 4) N_val = N_val * 10 + (*P++ - '0'), N_dig++;
			if (isdigit((unsigned char)*P) || N_val > 255) break;
			Na_num[i] = (int)N_val;
			if (i < 5) {
				if (*P != ',') break;
				P++;
			}
		}
		if (i == 6) return true;
		while (isdigit((unsigned char)S[1])) S++; // the next run starts after this number
	}
	return false;
}

bool formatFtpCommand(char* S_buf, size_t N_size, const char* S_verb, const std::string& S_arg) {
	// A line break in the argument would end the command early and make the server read the rest
	// as a second command; a zero byte would cut the text at %s. The length 3 is given so that the
	// zero byte belongs to the searched set.
	if (S_arg.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
	int N_len = S_arg.empty() ? snprintf(S_buf, N_size, "%s\r\n", S_verb)
	                          : snprintf(S_buf, N_size, "%s %s\r\n", S_verb, S_arg.c_str());
	// snprintf returns the length the whole text needs, so a value of N_size or more means that
	// the command was cut and must not be sent.
	return N_len > 0 && (size_t)N_len < N_size;
}

// DoGet builds local paths from the name, so a "/" or the name ".." could otherwise lead out of
// the local directory.
bool isPlainRemoteName(const std::string& S_name) {
	return !S_name.empty() && S_name != "." && S_name != ".." && S_name.find('/') == std::string::npos &&
	       S_name.find('\0') == std::string::npos;
}

// No work hangs on these calls: POSIX sockets need no start-up or clean-up for the process, so the
// start simply returns 1, and a console is never reported as running.
void ftpNoteDatasetBuild() {}
void ftpNoteAnalysis(const char*) {}
void ftpNoteRunEnd() {}
void ftpNoteDatasetRelease() {}
int  ftpSocketsStartup() { return 1; }
void ftpSocketsCleanup() {}
int  ftpConsoleRunning() { return 0; }

// --- The client ---------------------------------------------------------------------

cFtpClient::cFtpClient() : cFtpClient(ftpSettings()) {}

cFtpClient::cFtpClient(const FtpSettings& X_settings) : X_set(X_settings) {
	memset(Sa_buf, 0, sizeof(Sa_buf));
	// Reset closes the three sockets before it sets them, so they must already hold -1 when the
	// body starts; a leftover value could close an unrelated descriptor.
	Reset();
}

cFtpClient::~cFtpClient() {
	_close(H_data);
	_close(H_listen);
	_close(H_control);
}

// Takes the member by reference and leaves -1 in it, so a second call does nothing. Without that,
// a repeated close could hit a descriptor number that has been given out again.
void cFtpClient::_close(int& H_sock) {
	if (H_sock >= 0) close(H_sock);
	H_sock = -1;
}

// The socket and the flag change together, so that the next command stops at _needConnection
// instead of using a closed socket.
void cFtpClient::_dropControl() {
	_close(H_control);
	B_connected = 0;
}

// Drops the connection without a QUIT and forgets a directory chosen by DoLCD. Type 2 is the ASCII
// mode, which is also what a new FTP session starts in.
void cFtpClient::Reset() {
	_close(H_data);
	_close(H_listen);
	_close(H_control);
	B_connected  = 0;
	B_inputReady = 0;
	N_type       = 2;
	S_localDir   = ".";
	S_lastError.clear();
}

// Failures go through the log like every other message of the run, so that
// --quiet and the log file hold them; standard output keeps the results.
bool cFtpClient::_fail(const char* S_fmt, ...) {
	va_list X_args;
	va_start(X_args, S_fmt);
	// A later failure replaces the text of an earlier one. The constant false lets callers write
	// "return _fail(...)".
	S_lastError = strFormatV(S_fmt, X_args);
	va_end(X_args);
	LOGWARN(S_FTP, "%s\n", S_lastError.c_str());
	return false;
}

// Reads errno, so it has to run before any call that may change it; _connect, for example, reports
// first and closes its socket afterwards.
bool cFtpClient::_sysFail(const char* S_call) { return _fail("%s: %s", S_call, strerror(errno)); }

bool cFtpClient::_needConnection() {
	if (B_connected) return true;
	return _fail("Not Connected.");
}

// Why a line of the control connection ended unread (the wait's and the
// receive's results; B_partial when part of the reply had come); the control
// connection is closed: the client and the server no longer agree on what
// was said.
bool cFtpClient::_lineFailed(int N_ready, ssize_t N_got, bool B_partial) {
	// N_ready is tested before N_got because N_got is also 0 when no receive was tried, which
	// would otherwise pass for a connection closed by the server.
	if (N_ready == 0 && B_partial)
		_fail("Reply from the FTP server not ended within %d ms.", (int)X_set.N_readTimeoutMs);
	else if (N_ready == 0)
		_fail("No reply from the FTP server within %d ms.", (int)X_set.N_readTimeoutMs);
	else if (N_ready < 0)
		_sysFail("poll");
	else if (N_got == 0)
		_fail("Connection closed by server%s.", B_partial ? " in the middle of a reply" : "");
	else
		_sysFail("recv");
	_dropControl();
	return false;
}

// One line of the control connection without its line end, read by the
// reply's deadline; longer lines keep their first FTP_LINE_SIZE - 1 bytes and
// a line longer than FTP_LINE_LIMIT fails.  B_started: earlier lines of the
// reply came.
bool cFtpClient::_readLine(std::string& S_line, std::chrono::steady_clock::time_point X_deadline, bool B_started) {
	S_line.clear();
	for (size_t N_len = 0;;) {
		// The time left is worked out anew for each byte, so a server that sends a byte now and
		// then cannot stretch the limit.
		auto X_left = std::chrono::duration_cast<std::chrono::milliseconds>(X_deadline - std::chrono::steady_clock::now());
		int  N_ready = X_left.count() > 0 ? _waitFor(H_control, POLLIN, (int)X_left.count()) : 0;
		char    C     = 0;
		// Reads byte by byte so that nothing after the line end leaves the socket; the next line
		// or reply stays there for the next call.
		ssize_t N_got = N_ready > 0 ? recv(H_control, &C, 1, 0) : 0;
		if (N_got < 0 && errno == EINTR) continue;
		if (N_ready <= 0 || N_got <= 0) return _lineFailed(N_ready, N_got, B_started || N_len);
		if (C == '\n') break;
		// N_len counts the bytes received, not the bytes kept, so the limit also holds for a line
		// whose tail is being dropped. Exactly FTP_LINE_LIMIT bytes before the line feed still
		// pass.
		if (N_len++ == FTP_LINE_LIMIT) {
			_fail("Reply line from the FTP server longer than %d bytes.", (int)FTP_LINE_LIMIT);
			_dropControl();
			return false;
		}
		if (S_line.size() < FTP_LINE_SIZE - 1) S_line += C;
	}
	// Removes the carriage return before the line feed, so "230 OK\r" becomes "230 OK". A carriage
	// return inside the line ends the kept text as well.
	size_t N_cut = S_line.find_first_of("\r\n");
	if (N_cut != std::string::npos) S_line.resize(N_cut);
	return true;
}

// A reply must end within the read limit and FTP_REPLY_LINES lines, so a
// server that never ends one cannot keep the client reading.
int cFtpClient::GetReply(std::string* S_reply) {
	// Clears the last error for outside callers. The commands do that at their own start and call
	// _reply instead.
	S_lastError.clear();
	return _reply(S_reply);
}

int cFtpClient::_reply(std::string* S_reply) {
	// The deadline is fixed once for the whole reply, so a reply of many lines gets no more time
	// than a single line.
	return _reply(S_reply, std::chrono::steady_clock::now() + std::chrono::milliseconds(X_set.N_readTimeoutMs));
}

int cFtpClient::_reply(std::string* S_reply, std::chrono::steady_clock::time_point X_deadline) {
	if (H_control < 0) return -1;
	std::string S_line;
	if (!_readLine(S_line, X_deadline, false)) return -1;
	logVerbose(1, "GetReply", "FTP response [%s]\n", S_line.c_str());
	if (S_line.size() < 3 || !isdigit((unsigned char)S_line[0]) || !isdigit((unsigned char)S_line[1]) ||
	    !isdigit((unsigned char)S_line[2]) || (S_line.size() > 3 && S_line[3] != ' ' && S_line[3] != '-')) {
		_fail("Malformed reply from the FTP server [%s].", S_line.c_str());
		return -1;
	}
	int N_code = atoi(S_line.substr(0, 3).c_str());
	if (S_line.size() > 3 && S_line[3] == '-') {
		// A multi-line reply ends at the line that starts with its code and a blank.
		std::string S_code = S_line.substr(0, 3);
		// After "214-Commands" the lines are read on until "214 End" or a bare "214"; another
		// "214-" line does not end the reply. The first line counts too, so at most
		// FTP_REPLY_LINES - 1 more are read.
		for (size_t N_lines = 1;; N_lines++) {
			if (N_lines == FTP_REPLY_LINES) {
				_fail("Reply from the FTP server longer than %d lines.", (int)FTP_REPLY_LINES);
				_dropControl();
				return -1;
			}
			if (!_readLine(S_line, X_deadline, true)) return -1;
			logVerbose(1, "GetReply", "FTP response [%s]\n", S_line.c_str());
			if (S_line.compare(0, 3, S_code) == 0 && (S_line.size() == 3 || S_line[3] == ' ')) break;
		}
	}
	// For a multi-line reply the caller gets the last line; the earlier ones go only to the log.
	if (S_reply) *S_reply = S_line;
	return N_code;
}

bool cFtpClient::_send(const char* S_verb, const std::string& S_arg) {
	if (!formatFtpCommand(Sa_buf, sizeof(Sa_buf), S_verb, S_arg))
		return _fail("Refused %s command: its argument holds a line break or is too long.", S_verb);
	// After a failed send the server may hold half a command, so the control connection cannot be
	// used further and is dropped.
	if (_sendAll(H_control, Sa_buf, strlen(Sa_buf))) return true;
	_sysFail("send");
	_dropControl();
	return false;
}

// A result of -1 means that the reason is already logged and stored. Callers therefore add a
// message of their own only when N_code is 0 or more.
int cFtpClient::_command(const char* S_verb, const std::string& S_arg, std::string* S_reply) {
	if (!_send(S_verb, S_arg)) return -1;
	return _reply(S_reply);
}

int cFtpClient::_connect(const std::string& S_host, uint16_t N_port) {
	addrinfo X_hints{};
	X_hints.ai_family   = AF_INET;
	X_hints.ai_socktype = SOCK_STREAM;
	addrinfo* X_found   = nullptr;
	int       N_err     = getaddrinfo(S_host.c_str(), nullptr, &X_hints, &X_found);
	if (N_err != 0 || !X_found) {
		_fail("gethostbyname: %s: %s", S_host.c_str(), gai_strerror(N_err));
		return -1;
	}
	// The address is copied out because freeaddrinfo releases the list it sits in. Only the first
	// address found is tried.
	sockaddr_in X_addr = *(sockaddr_in*)X_found->ai_addr;
	freeaddrinfo(X_found);
	X_addr.sin_port = htons(N_port);

	int H_sock = socket(AF_INET, SOCK_STREAM, 0);
	// The comma reports the failure and then yields -1. Returning the bool itself would give 0,
	// which callers would take for a valid descriptor.
	if (H_sock < 0) return _sysFail("socket"), -1;
	int N_flags = fcntl(H_sock, F_GETFL, 0);
	// In non-blocking mode connect returns at once with EINPROGRESS, which lets _waitFor bound the
	// wait by the connect limit instead of the system's own.
	fcntl(H_sock, F_SETFL, N_flags | O_NONBLOCK);
	int N_ret = connect(H_sock, (sockaddr*)&X_addr, sizeof(X_addr));
	if (N_ret != 0 && errno == EINPROGRESS) {
		int N_ready = _waitFor(H_sock, POLLOUT, X_set.N_connectTimeoutMs);
		if (N_ready == 0) {
			close(H_sock);
			_fail("No connection to %s port %d within %d ms.", S_host.c_str(), (int)N_port,
			      (int)X_set.N_connectTimeoutMs);
			return -1;
		}
		// A writable socket only says that the attempt has ended; SO_ERROR tells whether it
		// succeeded. The value is put into errno so that _sysFail names the real cause.
		int       N_soErr = 0;
		socklen_t N_len   = sizeof(N_soErr);
		if (N_ready < 0 || getsockopt(H_sock, SOL_SOCKET, SO_ERROR, &N_soErr, &N_len) != 0) N_soErr = errno;
		N_ret = N_soErr ? -1 : 0;
		errno = N_soErr;
	}
	if (N_ret != 0) {
		_sysFail("connect");
		close(H_sock);
		return -1;
	}
	// Back to blocking mode: later reads wait in _waitFor first, and a send is bounded by the
	// limit set on the next line.
	fcntl(H_sock, F_SETFL, N_flags);
	_setSendLimit(H_sock, X_set.N_readTimeoutMs);
	return H_sock;
}

// A data connection goes to the control connection's peer, whatever address
// a reply names, so that a server cannot send the client elsewhere.
int cFtpClient::_connectPeer(uint16_t N_port) {
	sockaddr_in X_peer;
	if (!_peerAddress(H_control, X_peer)) return _sysFail("getpeername"), -1;
	return _connect(_addressText(X_peer), N_port);
}

int cFtpClient::_passiveData() {
	std::string S_reply;
	int         N_code = _command("PASV", "", &S_reply);
	if (N_code < 0) return -1;
	int Na_num[6];
	// The reply code needs no check of its own, because the parser refuses a line that does not
	// begin with 227.
	if (!parsePassiveReply(S_reply.c_str(), Na_num)) {
		LOGWARN("GetFile", "Failed to parse PASV message [%s]\n", S_reply.c_str());
		_fail("Failed to parse PASV message [%s]", S_reply.c_str());
		return -1;
	}
	// The last two numbers are the port, high byte first: 195 and 80 give 195 * 256 + 80 = 50000.
	return _connectPeer((uint16_t)(Na_num[4] * 256 + Na_num[5]));
}

// Active mode: listens on the control connection's local address and tells
// the server with PORT.
int cFtpClient::_listenSocket() {
	// The local end of the control connection is an address on which this host already talks to
	// the server, so it is the one to announce for the data connection.
	sockaddr_in X_local;
	socklen_t   N_len = sizeof(X_local);
	if (getsockname(H_control, (sockaddr*)&X_local, &N_len) != 0 || X_local.sin_family != AF_INET)
		return _sysFail("getsockname"), -1;
	int H_sock = socket(AF_INET, SOCK_STREAM, 0);
	if (H_sock < 0) return _sysFail("socket"), -1;
	// Port 0 lets the system pick a free port; the getsockname after bind reads back which one it
	// is.
	X_local.sin_port = 0;
	N_len            = sizeof(X_local);
	// The chain stops at the first call that fails, so errno still belongs to the call named here.
	const char* S_call = nullptr;
	if (bind(H_sock, (sockaddr*)&X_local, sizeof(X_local)) != 0)
		S_call = "bind";
	else if (getsockname(H_sock, (sockaddr*)&X_local, &N_len) != 0)
		S_call = "getsockname";
	else if (listen(H_sock, 1) != 0)
		S_call = "listen";
	if (S_call) {
		_sysFail(S_call);
		close(H_sock);
		return -1;
	}
	// The address is in network byte order, so its bytes in memory are already in dotted order.
	// The port is converted first and then split: 50000 goes out as 195,80.
	const unsigned char* Na_ip   = (const unsigned char*)&X_local.sin_addr.s_addr;
	unsigned             N_port  = ntohs(X_local.sin_port);
	std::string          S_arg   = strFormat("%d,%d,%d,%d,%u,%u", Na_ip[0], Na_ip[1], Na_ip[2], Na_ip[3], N_port >> 8,
	                                         N_port & 255);
	// The socket is already listening when PORT goes out, so the server can connect as soon as it
	// has the address.
	int                  N_code  = _command("PORT", S_arg);
	if (!_isCompletion(N_code)) {
		if (N_code >= 0) LOGWARN("GetListenSocket", "GetListenSock failed\n");
		close(H_sock);
		return -1;
	}
	return H_sock;
}

// Accepts the data connection of the control connection's peer; a caller
// from any other address is refused and the wait goes on within the limit.
int cFtpClient::_acceptPeer(int H_sock) {
	sockaddr_in X_peer;
	if (!_peerAddress(H_control, X_peer)) return _sysFail("getpeername"), -1;
	// One end time covers the whole wait, so refused callers do not extend it.
	auto X_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(X_set.N_connectTimeoutMs);
	for (;;) {
		auto N_left = std::chrono::duration_cast<std::chrono::milliseconds>(X_end - std::chrono::steady_clock::now());
		int  N_ready = N_left.count() > 0 ? _waitFor(H_sock, POLLIN, (int)N_left.count()) : 0;
		if (N_ready == 0) {
			_fail("No data connection from the FTP server within %d ms.", (int)X_set.N_connectTimeoutMs);
			return -1;
		}
		sockaddr_in X_from;
		socklen_t   N_len  = sizeof(X_from);
		int         H_conn = N_ready < 0 ? -1 : accept(H_sock, (sockaddr*)&X_from, &N_len);
		if (H_conn < 0) {
			if (errno == EINTR) continue;
			return _sysFail("accept"), -1;
		}
		// Only the address is compared: the server's data connection comes from another port than
		// its control connection.
		if (X_from.sin_family == AF_INET && X_from.sin_addr.s_addr == X_peer.sin_addr.s_addr) {
			_setSendLimit(H_conn, X_set.N_readTimeoutMs);
			return H_conn;
		}
		LOGWARN(S_FTP, "Refused a data connection from %s.\n", _addressText(X_from).c_str());
		close(H_conn);
	}
}

// A transfer is done only on its completion reply.
bool cFtpClient::_finishTransfer() {
	std::string S_reply;
	int         N_code = _reply(&S_reply);
	// The data connection closing says nothing about success, since a cut transfer ends the same
	// way. Codes other than 226 and 250 count as a failure, even other 2xx ones.
	if (N_code == 226 || N_code == 250) return true;
	if (N_code >= 0) _fail("Transfer failed: %s", S_reply.c_str());
	return false;
}

// Standard input is polled only when it is a terminal: in a batch run it may
// be the dataset.
bool cFtpClient::_abortRequested() {
	// The zero limit only looks for input and does not hold up the transfer. A line that does not
	// begin with q is read and dropped.
	if (!isatty(STDIN_FILENO) || _waitFor(STDIN_FILENO, POLLIN, 0) <= 0) return false;
	std::string S_line = GetUnixInput();
	return !S_line.empty() && S_line[0] == 'q';
}

void cFtpClient::_abort(int H_sock) {
	LOGWARN("GetFile", "Abort: Waiting for server to finish.\n");
	if (!_send("ABOR", "")) return;
	char Sa_drain[1024];
	// Takes in what the server still sends, so that it is not stuck on a full connection when it
	// should answer. The loop ends when the connection closes, fails or stays silent past the read
	// limit.
	while (_waitFor(H_sock, POLLIN, X_set.N_readTimeoutMs) > 0 && recv(H_sock, Sa_drain, sizeof(Sa_drain), 0) > 0) {}
	// A server that cut the transfer answers 426 first, then the ABOR's own reply.
	if (_reply() == 426) _reply();
}

// True at the end of the data; false on a failure, silence past the limit or
// the user's abort.
bool cFtpClient::_receiveInto(int H_sock, FILE* H_file, const char* S_name) {
	char      Sa_chunk[1024];
	long long N_total = 0;
	_progress("Type q and hit return to abort\r");
	for (;;) {
		// The limit applies to each wait, not to the whole file: a long download goes on as long
		// as data keeps coming.
		int N_ready = _waitFor(H_sock, POLLIN, X_set.N_readTimeoutMs);
		if (N_ready == 0) return _fail("No data from the FTP server within %d ms.", (int)X_set.N_readTimeoutMs);
		ssize_t N_got = N_ready < 0 ? -1 : recv(H_sock, Sa_chunk, sizeof(Sa_chunk), 0);
		if (N_got < 0 && errno == EINTR) continue;
		if (N_got < 0) return _sysFail("recv");
		// The server marks the end of the file by closing the data connection. Whether the file is
		// complete is known only from the reply that _finishTransfer reads.
		if (N_got == 0) break;
		if (fwrite(Sa_chunk, 1, (size_t)N_got, H_file) != (size_t)N_got) return _sysFail("fwrite");
		N_total += N_got;
		_progress("%s : %lld received\r", S_name, N_total);
		if (_abortRequested()) {
			_abort(H_sock);
			return _fail("Download of %s aborted.", S_name);
		}
	}
	_progress("\r");
	fflush(stdout);
	return true;
}

bool cFtpClient::_sendFrom(int H_sock, FILE* H_file, const char* S_name) {
	char      Sa_chunk[1024];
	long long N_total = 0;
	_progress("Type q and hit return to abort\r");
	for (;;) {
		size_t N_read = fread(Sa_chunk, 1, sizeof(Sa_chunk), H_file);
		if (N_read == 0) break;
		if (!_sendAll(H_sock, Sa_chunk, N_read)) return _sysFail("send");
		N_total += (long long)N_read;
		_progress("%s : %lld sent\r", S_name, N_total);
		if (_abortRequested()) {
			LOGWARN("PutFile", "Abort: Waiting for server to finish.\n");
			_send("ABOR", "");
			return _fail("Upload of %s aborted.", S_name);
		}
	}
	_progress("\r");
	fflush(stdout);
	// fread returns 0 both at the end of the file and on an error; without this check a file read
	// only in part would count as sent.
	if (ferror(H_file)) return _sysFail("fread");
	return true;
}

// An absolute name is taken as it stands. Others are joined to S_localDir by hand, because DoLCD
// does not change the working directory of the process.
std::string cFtpClient::_localPath(const std::string& S_name) const {
	if (!S_name.empty() && S_name[0] == '/') return S_name;
	return S_localDir + "/" + S_name;
}

// --- Commands -----------------------------------------------------------------------

bool cFtpClient::DoOpen(const char* S_cmd) {
	S_lastError.clear();
	if (B_connected) return _fail("Already connected.  Close connection first.");
	const char* S = _skipBlanks(S_cmd ? S_cmd : "");
	// The command word is dropped only when a blank or the end follows it, so a host named
	// "openhost" is kept whole.
	if (!strncmp(S, "open", 4) && (S[4] == ' ' || S[4] == '\t' || !S[4]))
		S = _skipBlanks(S + 4);
	else if (S[0] == 'o' && (S[1] == ' ' || S[1] == '\t' || !S[1]))
		S = _skipBlanks(S + 1);
	std::string S_server = S;
	// Asks only at a terminal; in a batch run the empty text falls through to the usage failure.
	if (S_server.empty() && isatty(STDIN_FILENO)) {
		printf("Host:");
		fflush(stdout);
		S_server = GetUnixInput();
	}
	std::string S_host;
	uint16_t    N_port = 21;
	if (!splitFtpServer(S_server.c_str(), S_host, N_port)) return _fail("Usage: open host[:port]");
	logPrint(1, "DoOpen", "Connecting to %s\n", S_server.c_str());
	H_control = _connect(S_host, N_port);
	if (H_control < 0) return false;
	logPrint(1, "DoOpen", "Connected to %s\n", S_server.c_str());
	// Set before the greeting is read; if the greeting fails or is a refusal, _dropControl clears
	// it again.
	B_connected = 1;
	// "120 ready in n minutes" comes before the greeting: the whole greeting,
	// those replies included, must come within one read limit, so a server
	// that keeps announcing itself cannot keep the client waiting.
	auto        X_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(X_set.N_readTimeoutMs);
	std::string S_reply;
	int         N_code = _reply(&S_reply, X_deadline);
	for (size_t N_waits = 1; N_code == 120; N_waits++) {
		if (N_waits == FTP_GREETING_WAITS) {
			_fail("The FTP server sent %d replies [%s] without its greeting.", (int)N_waits, S_reply.c_str());
			_dropControl();
			return false;
		}
		N_code = _reply(&S_reply, X_deadline);
	}
	if (_isCompletion(N_code)) return true;
	if (N_code >= 0) _fail("The FTP server refused the connection: %s", S_reply.c_str());
	_dropControl();
	return false;
}

bool cFtpClient::DoLogin(const char* S_cmd) {
	S_lastError.clear();
	if (!_needConnection()) return false;
	const char* S = _skipBlanks(S_cmd ? S_cmd : "");
	if (!strncmp(S, "user", 4)) S = _skipBlanks(S + 4);
	std::string S_name = S, S_pass;
	// The last colon separates the password: "a:b:c" gives the name "a:b" and the password "c".
	// "a:" gives an empty password, which still counts as given.
	size_t      N_colon = S_name.rfind(':');
	bool        B_pass  = N_colon != std::string::npos;
	if (B_pass) {
		S_pass = S_name.substr(N_colon + 1);
		S_name.resize(N_colon);
		logPrint(1, "DoLogin", "password given\n");
	}
	if (S_name.empty() && isatty(STDIN_FILENO)) {
		printf("Login:");
		fflush(stdout);
		S_name = GetUnixInput().substr(0, 20);
	}
	if (S_name.empty()) return _fail("Usage: user name[:password]");
	std::string S_reply;
	int         N_code = _command("USER", S_name, &S_reply);
	// 230 means that the server wants no password, and 331 that it asks for one. If it asks and
	// none was given, the whole run halts instead of this call returning false.
	if (N_code == 230) return true;
	if (N_code != 331) return N_code >= 0 ? _fail("Login failed: %s", S_reply.c_str()) : false;
	if (!B_pass) haltMsg("DoLogin", "Password was not provided!");
	N_code = _command("PASS", S_pass, &S_reply);
	if (N_code == 230 || N_code == 202) return true;
	return N_code >= 0 ? _fail("Login failed: %s", S_reply.c_str()) : false;
}

bool cFtpClient::DoAnonymousOpen(const char* S_server, const char* S_dir) {
	Reset();
	// Only a null S_server falls back to the configured server; an empty text fails below.
	std::string S_host = S_server ? S_server : X_set.S_server;
	if (S_host.empty()) return _fail("No FTP server is configured.");
	if (X_set.S_anonPassword.empty()) return _fail("No password of the anonymous login is configured.");
	if (!DoOpen(S_host.c_str())) return false;
	std::string S_login = "user anonymous:" + X_set.S_anonPassword;
	if (!DoLogin(S_login.c_str())) return false;
	if (!S_dir || !*S_dir) return true;
	return DoCD((std::string("cd ") + S_dir).c_str());
}

bool cFtpClient::DoCD(const char* S_cmd) {
	S_lastError.clear();
	if (!_needConnection()) return false;
	// The first two characters are dropped as the command word, so "cd pub" gives "pub".
	// DoAnonymousOpen puts "cd " before its folder for this reason.
	std::string S_dir = S_cmd && strlen(S_cmd) >= 2 ? _skipBlanks(S_cmd + 2) : "";
	if (S_dir.empty() && isatty(STDIN_FILENO)) {
		printf("Remote directory:");
		fflush(stdout);
		S_dir = GetUnixInput();
	}
	if (S_dir.empty()) return _fail("Usage: cd remote-directory");
	std::string S_reply;
	int         N_code = _command("CWD", S_dir, &S_reply);
	if (_isCompletion(N_code)) return true;
	return N_code >= 0 ? _fail("CWD failed: %s", S_reply.c_str()) : false;
}

bool cFtpClient::DoLCD(const char* S_cmd) {
	S_lastError.clear();
	std::string S_dir = S_cmd && strlen(S_cmd) >= 3 ? _skipBlanks(S_cmd + 3) : "";
	while (!S_dir.empty() && isspace((unsigned char)S_dir.back())) S_dir.pop_back();
	if (S_dir.empty()) return _fail("Usage: lcd local-directory");
	struct stat X_st;
	// The directory is only checked and remembered. A relative name is taken from the working
	// directory of the process, not from the earlier S_localDir: "lcd a" and then "lcd b" gives
	// "b", not "a/b".
	if (stat(S_dir.c_str(), &X_st) != 0) return _sysFail("chdir");
	if (!S_ISDIR(X_st.st_mode)) {
		// stat succeeded and so left no error; errno is set by hand for _sysFail to report.
		errno = ENOTDIR;
		return _sysFail("chdir");
	}
	S_localDir = S_dir;
	logPrint(1, "DoLCD", "Current directory is: %s\n", S_localDir.c_str());
	return true;
}

bool cFtpClient::DoPWD() {
	S_lastError.clear();
	if (!_needConnection()) return false;
	std::string S_reply;
	int         N_code = _command("PWD", "", &S_reply);
	if (!_isCompletion(N_code)) return N_code >= 0 ? _fail("PWD failed: %s", S_reply.c_str()) : false;
	printf("%s\n", S_reply.c_str());
	return true;
}

bool cFtpClient::DoHelp(const char* S_cmd) {
	S_lastError.clear();
	if (!_needConnection()) return false;
	const char* S = _skipBlanks(S_cmd ? S_cmd : "");
	if (!strncmp(S, "help", 4)) S = _skipBlanks(S + 4);
	std::string S_reply;
	int         N_code = _command("HELP", S, &S_reply);
	if (!_isCompletion(N_code)) return N_code >= 0 ? _fail("HELP failed: %s", S_reply.c_str()) : false;
	printf("%s\n", S_reply.c_str());
	return true;
}

bool cFtpClient::DoAscii() {
	S_lastError.clear();
	if (!_needConnection()) return false;
	std::string S_reply;
	int         N_code = _command("TYPE", "A", &S_reply);
	if (!_isCompletion(N_code)) return N_code >= 0 ? _fail("TYPE A failed: %s", S_reply.c_str()) : false;
	logPrint(1, "DoAscii", "File transfer modes set to ascii.\n");
	// Changed only after the server agreed, so that both sides hold the same type. DoGet and DoPut
	// choose the mode of the local file by it.
	N_type = 2;
	return true;
}

bool cFtpClient::DoBinary() {
	S_lastError.clear();
	if (!_needConnection()) return false;
	std::string S_reply;
	int         N_code = _command("TYPE", "I", &S_reply);
	if (!_isCompletion(N_code)) return N_code >= 0 ? _fail("TYPE I failed: %s", S_reply.c_str()) : false;
	logPrint(1, "DoBinary", "File transfer modes set to binary.\n");
	N_type = 1;
	return true;
}

bool cFtpClient::DoList(const char* S_cmd) {
	S_lastError.clear();
	if (!_needConnection()) return false;
	const char* S = _skipBlanks(S_cmd ? S_cmd : "");
	const char* S_verb;
	std::string S_path;
	// A bare "ls" asks for names only (NLST), while "dir" and "ls path" ask for the full listing
	// (LIST). "dir" takes no path.
	if (!strcmp(S, "ls"))
		S_verb = "NLST";
	else if (!strcmp(S, "dir"))
		S_verb = "LIST";
	else if (!strncmp(S, "ls ", 3))
		S_verb = "LIST", S_path = _skipBlanks(S + 3);
	else
		return _fail("Usage: ls [path] or dir");
	// Checked before listening, so that a refused argument does not cost a PORT exchange. _send
	// formats the command again later, since PORT overwrites Sa_buf.
	if (!formatFtpCommand(Sa_buf, sizeof(Sa_buf), S_verb, S_path))
		return _fail("Refused %s command: its argument holds a line break or is too long.", S_verb);
	H_listen = _listenSocket();
	if (H_listen < 0) return B_connected ? _fail("Cannot obtain a listen socket.") : false;
	std::string S_reply;
	int         N_code = _command(S_verb, S_path, &S_reply);
	// Without a 1xx reply the server opens no data connection, and waiting for one would only use
	// up the limit.
	if (!_isPositivePreliminary(N_code)) {
		_close(H_listen);
		return N_code >= 0 ? _fail("%s failed: %s", S_verb, S_reply.c_str()) : false;
	}
	H_data = _acceptPeer(H_listen);
	_close(H_listen);
	if (H_data < 0) return false;
	char Sa_chunk[1024];
	for (;;) {
		int N_ready = _waitFor(H_data, POLLIN, X_set.N_readTimeoutMs);
		if (N_ready == 0) {
			_close(H_data);
			return _fail("No data from the FTP server within %d ms.", (int)X_set.N_readTimeoutMs);
		}
		ssize_t N_got = N_ready < 0 ? -1 : recv(H_data, Sa_chunk, sizeof(Sa_chunk), 0);
		if (N_got < 0 && errno == EINTR) continue;
		if (N_got < 0) {
			_close(H_data);
			return _sysFail("recv");
		}
		if (N_got == 0) break;
		fwrite(Sa_chunk, 1, (size_t)N_got, stdout);
	}
	fflush(stdout);
	_close(H_data);
	return _finishTransfer();
}

// Downloads into a temporary file of the local directory, renamed to the
// file's name only after a complete transfer and removed on any failure, so
// that no empty or short file is taken as good later.
bool cFtpClient::DoGet(const char* S_file) {
	S_lastError.clear();
	if (!_needConnection()) return false;
	std::string S_name = S_file ? S_file : "";
	if (S_name.empty()) return _fail("No file specified.");
	if (!isPlainRemoteName(S_name)) return _fail("Refused remote file name [%s]: not a plain file name.", S_file);
	if (!formatFtpCommand(Sa_buf, sizeof(Sa_buf), "RETR", S_name))
		return _fail("Refused RETR command: its argument holds a line break or is too long.");
	std::string       S_target = _localPath(S_name);
	// The temporary file lies in the same folder as the target, because rename works only within
	// one file system. For "data.txt" the name begins with ".data.txt.part".
	std::string       S_temp   = S_localDir + "/." + S_name + ".partXXXXXX";
	std::vector<char> Sa_temp(S_temp.begin(), S_temp.end());
	Sa_temp.push_back('\0');
	// mkstemp replaces the six X in place, which is why the name sits in a writable buffer with
	// its own end byte.
	int H_fd = mkstemp(Sa_temp.data());
	if (H_fd < 0) return _sysFail("file open");
	S_temp      = Sa_temp.data();
	// From here on fclose also closes H_fd. If fdopen fails, the descriptor still has to be closed
	// separately, as below.
	FILE* H_out = fdopen(H_fd, N_type == 1 ? "wb" : "w");
	if (!H_out) {
		_sysFail("file open");
		close(H_fd);
		unlink(S_temp.c_str());
		return false;
	}
	bool B_ok = false;
	H_data    = _passiveData();
	if (H_data >= 0) {
		std::string S_reply;
		int         N_code = _command("RETR", S_name, &S_reply);
		if (_isPositivePreliminary(N_code)) {
			B_ok = _receiveInto(H_data, H_out, S_name.c_str());
			_close(H_data);
			B_ok = B_ok && _finishTransfer();
		} else if (N_code >= 0) {
			LOGWARN("GetFile", "RETR failed\n");
			_fail("RETR failed: %s", S_reply.c_str());
		}
	}
	// Needed when RETR was refused or got no reply; after a transfer the socket is already -1 and
	// this does nothing.
	_close(H_data);
	// fclose writes out the last buffered bytes, so a full disk may show only here. It runs in any
	// case, but its error is reported only if nothing failed before.
	if (fclose(H_out) != 0 && B_ok) B_ok = _sysFail("fclose");
	if (B_ok && rename(S_temp.c_str(), S_target.c_str()) != 0) B_ok = _sysFail("rename");
	if (!B_ok) unlink(S_temp.c_str());
	return B_ok;
}

bool cFtpClient::DoPut(const char* S_file) {
	S_lastError.clear();
	if (!_needConnection()) return false;
	std::string S_name = S_file ? S_file : "";
	if (S_name.empty()) return _fail("No file specified.");
	if (!formatFtpCommand(Sa_buf, sizeof(Sa_buf), "STOR", S_name))
		return _fail("Refused STOR command: its argument holds a line break or is too long.");
	// The same name serves as the local path and as the STOR argument, so an absolute local path
	// is also sent to the server whole.
	FILE* H_in = fopen(_localPath(S_name).c_str(), N_type == 1 ? "rb" : "r");
	if (!H_in) return _sysFail("file open");
	bool B_ok = false;
	H_listen  = _listenSocket();
	if (H_listen >= 0) {
		std::string S_reply;
		int         N_code = _command("STOR", S_name, &S_reply);
		if (_isPositivePreliminary(N_code)) {
			H_data = _acceptPeer(H_listen);
			_close(H_listen);
			if (H_data >= 0) {
				B_ok = _sendFrom(H_data, H_in, S_name.c_str());
				// Closing the data connection tells the server that the file has ended. It must
				// come before _finishTransfer, or both sides would wait for each other.
				_close(H_data);
				B_ok = B_ok && _finishTransfer();
			}
		} else if (N_code >= 0) {
			_fail("STOR failed: %s", S_reply.c_str());
		}
	} else if (B_connected) {
		_fail("Cannot obtain a listen socket.");
	}
	_close(H_listen);
	_close(H_data);
	fclose(H_in);
	return B_ok;
}

bool cFtpClient::DoQuit() {
	S_lastError.clear();
	if (!_needConnection()) return false;
	std::string S_reply;
	int         N_code = _command("QUIT", "", &S_reply);
	// The connection is given up whatever the server answers, so a new DoOpen is possible even
	// after a failed QUIT.
	_dropControl();
	if (_isCompletion(N_code)) return true;
	return N_code >= 0 ? _fail("QUIT failed: %s", S_reply.c_str()) : false;
}

// The local listing lists the client's local directory; no shell reads it.
bool cFtpClient::DoLLS() {
	S_lastError.clear();
	// The child writes straight to the same output; text still buffered here would otherwise
	// appear after the listing.
	fflush(stdout);
	pid_t N_pid = fork();
	if (N_pid < 0) return _sysFail("fork");
	if (N_pid == 0) {
		// The "--" keeps a directory whose name begins with "-" from being read as an option.
		execlp("ls", "ls", "--", S_localDir.c_str(), (char*)nullptr);
		// Reached only when ls could not be started. _exit skips the exit handlers and buffers
		// that the child copied from the parent.
		_exit(127);
	}
	int N_status = 0;
	while (waitpid(N_pid, &N_status, 0) < 0 && errno == EINTR) {}
	if (WIFEXITED(N_status) && WEXITSTATUS(N_status) == 0) return true;
	return _fail("SYSERR: List command have non-zero exit code");
}

bool cFtpClient::DoShellCommand(const char* S_cmd) {
	S_lastError.clear();
	const char* S = _skipBlanks(S_cmd ? S_cmd : "");
	if (*S == '!') S++;
	fflush(stdout);
	// Unlike in DoLLS, the text goes through the shell, so its quoting and expansion rules apply.
	// A return of -1 means that no child could be run or waited for.
	int N_status = system(S);
	if (N_status != -1 && WIFEXITED(N_status) && WEXITSTATUS(N_status) == 0) return true;
	return _fail("SYSERR: Shell command [%s] have non-zero exit code", S);
}

void cFtpClient::PollConsole(int N_waitMs, std::string& S_input) {
	pollfd Xa_fd[2] = {{STDIN_FILENO, POLLIN, 0}, {H_control, POLLIN, 0}};
	// Without a control connection only standard input is polled, and the second entry is left
	// out.
	int    N_fd     = H_control >= 0 ? 2 : 1;
	if (poll(Xa_fd, N_fd, N_waitMs) <= 0) return;
	if (N_fd == 2 && (Xa_fd[1].revents & (POLLIN | POLLHUP | POLLERR))) {
		// One byte stays free for the end byte set below. What is read here is printed and gone
		// from the socket, so a later _reply does not see it.
		ssize_t N_got = recv(H_control, Sa_buf, FTP_LINE_SIZE - 1, 0);
		if (N_got <= 0) {
			_fail("Connection closed by server.");
			_dropControl();
		} else {
			Sa_buf[N_got] = '\0';
			printf("%sftp>", Sa_buf);
			fflush(stdout);
		}
	}
	if (Xa_fd[0].revents & (POLLIN | POLLHUP)) {
		// S_input changes only when standard input has something; B_inputReady tells the caller
		// so, even if the line was empty.
		S_input      = GetUnixInput();
		B_inputReady = 1;
	}
}

std::string cFtpClient::GetUnixInput() {
	char Sa_line[FTP_LINE_SIZE];
	// The end of the input halts the run just as a read error does. A line longer than the buffer
	// comes in pieces over several calls.
	if (!fgets(Sa_line, sizeof(Sa_line), stdin)) haltMsg("GetUnixInput", "STDERR: fgets() failed");
	std::string S_line = _skipBlanks(Sa_line);
	while (!S_line.empty() && isspace((unsigned char)S_line.back())) S_line.pop_back();
	return S_line;
}
