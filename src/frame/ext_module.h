// External modules: shared objects that the user names for a run.  A module
// is loaded and released again; nothing in it is called, so what it can do is
// what its load-time code does.
#pragma once
#include <string>

// What the external-module step takes from the options.  Start-up hands it in
// once; no option sets it, so the step stays off unless a caller turns it on.
struct ExternalModuleSettings {
	bool        B_ext = false; // the step runs
	std::string S_ext;         // comma-separated module paths
};
void                          setExternalModuleSettings(const ExternalModuleSettings& X_settings);
const ExternalModuleSettings& externalModuleSettings();

// The path handed to the dynamic loader for S_path: a name without a "/" is
// taken as a file of the working directory ("./" before it), so the loader
// opens the file the user named instead of searching the system's library
// folders for a library of that name.
std::string externalModulePath(const char* S_path);

// Loads the shared object at S_path with lazy binding and releases it at
// once; halts with "External load failed [%s]" when it cannot be loaded.
void doTESSIRext(const char* S_path);
