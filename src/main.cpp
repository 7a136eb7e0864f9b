// TORVEL: one job from the command line.
#include "frame/common.h"
#include "frame/option.h"
#include "frame/process.h"
#include "frame/run_record.h"
#include "torvel.h"
#include "frame/timer.h"
#include "dev/memmgr.h"

#include <cstdlib>
#include <exception>
#include <new>

// The standard containers throw when the system refuses a block.  Where the
// code catches that, it halts naming its unit; an exception that nobody
// catches would abort the run without saying what was asked for, so the
// terminate handler halts then with the byte count of the refused block.
namespace {
thread_local std::size_t N_refusedBytes = 0;
std::terminate_handler   X_defaultTerminate;

[[noreturn]] void _onTerminate() {
	if (std::current_exception()) {
		try {
			throw;
		} catch (const std::bad_alloc&) {
			_haltRefused("operator new", N_refusedBytes, "operator new", 0);
		} catch (...) {
		}
	}
	X_defaultTerminate();
	std::abort();
}
} // namespace

// The sanitizer build keeps its own allocator, and with it the checks that
// every block is released by the form that allocated it.
#ifndef __SANITIZE_ADDRESS__
void* operator new(std::size_t N_bytes) {
	if (void* P = std::malloc(N_bytes ? N_bytes : 1)) return P;
	N_refusedBytes = N_bytes;
	throw std::bad_alloc();
}
void* operator new[](std::size_t N_bytes) { return operator new(N_bytes); }
void  operator delete(void* P) noexcept { std::free(P); }
void  operator delete[](void* P) noexcept { std::free(P); }
void  operator delete(void* P, std::size_t) noexcept { std::free(P); }
void  operator delete[](void* P, std::size_t) noexcept { std::free(P); }
#endif

int main(int N_argc, char* Sa_argv[]) {
	openClosedStandardStreams();
	reserveHaltMemory();
	// Hashed from the first moment, on a thread of its own: the record of
	// even a trivial run names the program without waiting for it.
	recordProgram(S_PROGRAM_VERSION);
	cTimer& X_timer = programTimer();
	X_timer.start();
	installFatalSignalHandler(handler);
	installStopHandlers();
	X_defaultTerminate = std::set_terminate(_onTerminate);
	tsInit(N_argc, Sa_argv);
	runJob(X_timer);
	return 0;
}
