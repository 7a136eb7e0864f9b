#include "frame/unfinished.h"

#include <unistd.h>
#include <atomic>
#include <cstring>

#include "frame/common.h"
#include "frame/stop.h"

namespace {

// A slot's name is written only by the thread that took the slot free, and
// read by the remover only once it took the slot held: the state decides
// who may touch the name, so no lock is needed, and none is taken in a
// signal handler.
// SLOT_NAMING: the file is complete and its writer gives it its final name;
// a removal leaves it to the writer.
enum eSlotState : int { SLOT_FREE = 0, SLOT_FILLING = 1, SLOT_HELD = 2, SLOT_REMOVED = 3, SLOT_NAMING = 4 };
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slot states");
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the removal flag");

const int    N_SLOTS     = 128;
const size_t N_NAME_SIZE = 4096;

// A forked child (a death test, a helper that runs a command) inherits the
// slots: it removes only the files that it made itself.
struct Slot {
	std::atomic<int> N_state{SLOT_FREE};
	std::atomic<int> N_owner{0}; // the process id that made the file
	char             S_name[N_NAME_SIZE];
};

Slot              Xa_slot[N_SLOTS];
std::atomic<bool> B_removing{false};

// Removes the file of a held slot; the slot is never handed out again.
void _removeSlot(Slot& X_slot) {
	if (X_slot.N_state.load() != SLOT_HELD || X_slot.N_owner.load() != (int)getpid()) return;
	int N_held = SLOT_HELD;
	if (X_slot.N_state.compare_exchange_strong(N_held, SLOT_REMOVED)) unlink(X_slot.S_name);
}

} // namespace

int holdUnfinished(const char* S_path) {
	size_t N_len = strlen(S_path);
	if (N_len >= N_NAME_SIZE)
		haltMsg("holdUnfinished", "Path of export file [%s] is longer than %zu characters", S_path, N_NAME_SIZE - 1);
	for (int i = 0; i < N_SLOTS; i++) {
		int N_free = SLOT_FREE;
		if (!Xa_slot[i].N_state.compare_exchange_strong(N_free, SLOT_FILLING)) continue;
		memcpy(Xa_slot[i].S_name, S_path, N_len + 1);
		Xa_slot[i].N_owner.store((int)getpid());
		Xa_slot[i].N_state.store(SLOT_HELD);
		// The run is ending (a halt or a stop on another thread) and may have
		// passed this slot already: the file goes now, and this thread waits
		// for the end.
		if (B_removing.load()) {
			_removeSlot(Xa_slot[i]);
			for (;;) pause();
		}
		return i;
	}
	haltMsg("holdUnfinished", "SYSERR: more than %d export files are open at once", N_SLOTS);
}

bool nameUnfinished(int N_slot) {
	if (N_slot < 0 || N_slot >= N_SLOTS) return true;
	Slot& X_slot = Xa_slot[N_slot];
	int   N_held = SLOT_HELD;
	if (!X_slot.N_state.compare_exchange_strong(N_held, SLOT_NAMING)) return !stopDeclared();
	// The stop's handler declares the stop before it removes the files, and
	// this thread marked the slot before it looks at the stop: either the
	// handler finds the slot marked and leaves the file here, or this thread
	// finds the stop declared.
	if (!stopDeclared()) return true;
	unlink(X_slot.S_name);
	X_slot.N_state.store(SLOT_REMOVED);
	return false;
}

void releaseUnfinished(int N_slot) {
	if (N_slot < 0 || N_slot >= N_SLOTS) return;
	int N_held = SLOT_HELD;
	if (Xa_slot[N_slot].N_state.compare_exchange_strong(N_held, SLOT_FREE)) return;
	int N_naming = SLOT_NAMING;
	Xa_slot[N_slot].N_state.compare_exchange_strong(N_naming, SLOT_FREE);
}

void removeUnfinishedFiles() {
	B_removing.store(true);
	for (Slot& X_slot : Xa_slot) _removeSlot(X_slot);
}

size_t unfinishedCount(const char** S_first) {
	size_t N_held = 0;
	for (Slot& X_slot : Xa_slot) {
		if (X_slot.N_state.load() != SLOT_HELD || X_slot.N_owner.load() != (int)getpid()) continue;
		if (S_first && !N_held) *S_first = X_slot.S_name;
		N_held++;
	}
	return N_held;
}
