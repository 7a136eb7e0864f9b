// Test support: an FTP server script on the loopback address, started by the
// test with the Debian system interpreter and ended when the object goes.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "test_paths.h"

class cFtpTestServer {
public:
	// Starts tests/data/frame/<script> with the arguments and reads the port
	// it prints; port() is 0 when it printed none (its first line is then in
	// firstLine()).
	cFtpTestServer(const std::string& S_script, const std::vector<std::string>& Sa_args) {
		std::string S_path = std::string(testDataDir()) + "/frame/" + S_script;
		int         Ha_pipe[2];
		if (pipe(Ha_pipe) != 0) return;
		N_pid = fork();
		if (N_pid == 0) {
			dup2(Ha_pipe[1], STDOUT_FILENO);
			close(Ha_pipe[0]);
			close(Ha_pipe[1]);
			std::vector<char*> Sa_argv{(char*)"/usr/bin/python3", (char*)S_path.c_str()};
			for (const auto& S : Sa_args) Sa_argv.push_back((char*)S.c_str());
			Sa_argv.push_back(nullptr);
			execv("/usr/bin/python3", Sa_argv.data());
			_exit(127);
		}
		close(Ha_pipe[1]);
		H_out = Ha_pipe[0];
		if (N_pid < 0) return;
		S_first = _line(15000);
		if (!S_first.empty() && S_first.find_first_not_of("0123456789") == std::string::npos)
			N_port = std::stoi(S_first);
	}
	~cFtpTestServer() {
		if (N_pid > 0) {
			kill(N_pid, SIGKILL);
			waitpid(N_pid, nullptr, 0);
		}
		if (H_out >= 0) close(H_out);
	}
	int                port() const { return N_port; }
	const std::string& firstLine() const { return S_first; }
	std::string        address() const { return "127.0.0.1:" + std::to_string(N_port); }
	// Waits for the script's end (it ends by itself) and returns the rest of
	// what it printed.
	std::string finish() {
		std::string S_rest;
		char        Sa_buf[4096];
		for (;;) {
			pollfd X_fd{H_out, POLLIN, 0};
			if (poll(&X_fd, 1, 30000) <= 0) break;
			ssize_t N_got = read(H_out, Sa_buf, sizeof(Sa_buf));
			if (N_got <= 0) break;
			S_rest.append(Sa_buf, (size_t)N_got);
		}
		if (N_pid > 0) waitpid(N_pid, nullptr, 0);
		N_pid = -1;
		return S_first + "\n" + S_rest;
	}

private:
	std::string _line(int N_waitMs) {
		std::string S_line;
		char        C;
		for (;;) {
			pollfd X_fd{H_out, POLLIN, 0};
			if (poll(&X_fd, 1, N_waitMs) <= 0 || read(H_out, &C, 1) != 1 || C == '\n') break;
			S_line += C;
		}
		return S_line;
	}
	pid_t       N_pid = -1;
	int         H_out = -1;
	int         N_port = 0;
	std::string S_first;
};

// A listening socket on 127.0.0.1 that accepts nothing: configured as the
// FTP server, it shows whether anything tried to connect.
class cLoopbackListener {
public:
	cLoopbackListener() {
		H_sock = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in X_addr{};
		X_addr.sin_family      = AF_INET;
		X_addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t N_len        = sizeof(X_addr);
		if (H_sock < 0 || bind(H_sock, (sockaddr*)&X_addr, sizeof(X_addr)) != 0 || listen(H_sock, 4) != 0 ||
		    getsockname(H_sock, (sockaddr*)&X_addr, &N_len) != 0)
			return;
		N_port = ntohs(X_addr.sin_port);
	}
	~cLoopbackListener() {
		if (H_sock >= 0) close(H_sock);
	}
	int         port() const { return N_port; }
	std::string address() const { return "127.0.0.1:" + std::to_string(N_port); }
	// A connection completed on loopback waits in the backlog at once, so a
	// look without waiting tells whether any caller came.
	bool contacted() const {
		pollfd X_fd{H_sock, POLLIN, 0};
		return poll(&X_fd, 1, 0) > 0;
	}

private:
	int H_sock = -1;
	int N_port = 0;
};

// Runs F_work and fails the test (ending the program) when it has not ended
// within the limit: a client that hangs must not pass.
template <class F>
void runWithinLimit(F F_work, int N_limitSec = 60) {
	auto X_done = std::async(std::launch::async, F_work);
	if (X_done.wait_for(std::chrono::seconds(N_limitSec)) != std::future_status::ready) {
		fprintf(stderr, "FTP client still blocked after %d s\n", N_limitSec);
		_exit(1);
	}
	X_done.get();
}
