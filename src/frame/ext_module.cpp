// External modules (see ext_module.h).
#include "frame/ext_module.h"

#include <dlfcn.h>
#include <cstring>

#include "frame/common.h"

namespace {
ExternalModuleSettings X_extSettings;
} // namespace

void                          setExternalModuleSettings(const ExternalModuleSettings& X_settings) { X_extSettings = X_settings; }
const ExternalModuleSettings& externalModuleSettings() { return X_extSettings; }

std::string externalModulePath(const char* S_path) {
	std::string S_file(S_path ? S_path : "");
	if (!S_file.empty() && S_file.find('/') == std::string::npos) S_file = "./" + S_file;
	return S_file;
}

void doTESSIRext(const char* S_path) {
	// An empty name would hand the loader no file at all: it returns the
	// program itself.
	std::string S_file = externalModulePath(S_path);
	void*       Vp_mod = S_file.empty() ? nullptr : dlopen(S_file.c_str(), RTLD_LAZY | RTLD_LOCAL);
	if (!Vp_mod) haltMsg("doTESSIRext", "External load failed [%s]", S_path ? S_path : "");
	dlclose(Vp_mod);
}
