#include "utils/launch_r.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "frame/common.h"

extern char** environ;

namespace {

// Rscript in the configured folder, or the bare name for a PATH search.
std::string _rscriptPath(const char* S_dir) {
	if (!S_dir || !S_dir[0]) return "Rscript";
	std::string S_path(S_dir);
	if (S_path.back() != '/') S_path += '/';
	return S_path + "Rscript";
}

[[noreturn]] void _haltLaunch(const std::string& S_prog, int N_err) {
	haltMsg("launchR", "Failed to launch [%s] : %s", S_prog.c_str(), strerror(N_err));
}

// Reads the child's output to its end; R's console output is not wanted,
// but the pipe must be drained so that the child never blocks on it.
void _drain(int H_fd) {
	char S_buf[512];
	for (;;) {
		ssize_t N_read = read(H_fd, S_buf, sizeof(S_buf));
		if (N_read > 0) continue;
		if (N_read < 0 && errno == EINTR) continue;
		break;
	}
}

// The status R ended with: its exit code, or 128 + the signal that ended it
// (what a shell reports for such a child).
int _exitStatus(int N_wait) {
	if (WIFEXITED(N_wait)) return WEXITSTATUS(N_wait);
	if (WIFSIGNALED(N_wait)) return 128 + WTERMSIG(N_wait);
	return N_wait;
}

} // namespace

int launchR(const char* S_script, const char* S_rDir) {
	std::string S_prog = _rscriptPath(S_rDir);
	int         Ha_pipe[2];
	if (pipe(Ha_pipe) != 0) _haltLaunch(S_prog, errno);

	posix_spawn_file_actions_t X_act;
	posix_spawn_file_actions_init(&X_act);
	posix_spawn_file_actions_addclose(&X_act, Ha_pipe[0]);
	posix_spawn_file_actions_adddup2(&X_act, Ha_pipe[1], STDOUT_FILENO);
	posix_spawn_file_actions_addclose(&X_act, Ha_pipe[1]);

	char* Sa_argv[] = {const_cast<char*>(S_prog.c_str()), const_cast<char*>(S_script), nullptr};
	pid_t N_pid     = 0;
	// posix_spawnp searches PATH only for a name without '/'.
	int N_err = posix_spawnp(&N_pid, S_prog.c_str(), &X_act, nullptr, Sa_argv, environ);
	posix_spawn_file_actions_destroy(&X_act);
	close(Ha_pipe[1]);
	if (N_err != 0) {
		close(Ha_pipe[0]);
		_haltLaunch(S_prog, N_err);
	}
	_drain(Ha_pipe[0]);
	close(Ha_pipe[0]);

	int N_wait = 0;
	while (waitpid(N_pid, &N_wait, 0) < 0)
		if (errno != EINTR) _haltLaunch(S_prog, errno);
	int N_status = _exitStatus(N_wait);
	if (N_status != 0) haltMsg("launchR", "An error from R [Return code : %d]", N_status);
	return 0;
}
