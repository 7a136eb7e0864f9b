// Test support: the settings start-up hands to the log, the writers, the input
// streams and the eigen cache.  A scope keeps the settings it found and puts
// them back when it ends, so a test sets only what it uses and leaves nothing
// behind for the next one.
#pragma once
#include <string>

#include "frame/common.h"
#include "frame/exporter.h"
#include "frame/stream.h"
#include "linalg/decomp.h"

class cLayerSettingsScope {
public:
	cLayerSettingsScope()
		: X_log(logSettings()), X_out(outputSettings()), X_stream(streamSettings()), X_eigen(eigenCacheSettings()) {}
	~cLayerSettingsScope() {
		setLogSettings(X_log);
		setOutputSettings(X_out);
		setStreamSettings(X_stream);
		setEigenCacheSettings(X_eigen);
	}
	cLayerSettingsScope(const cLayerSettingsScope&)            = delete;
	cLayerSettingsScope& operator=(const cLayerSettingsScope&) = delete;

	void verbose(bool B_on) {
		LogSettings X = logSettings();
		X.B_verbose   = B_on;
		setLogSettings(X);
	}
	void outputPrefix(const std::string& S_prefix) {
		OutputSettings X = outputSettings();
		X.S_prefix       = S_prefix;
		setOutputSettings(X);
	}
	void gzip(bool B_on) {
		OutputSettings X = outputSettings();
		X.B_gzip         = B_on;
		setOutputSettings(X);
	}
	void passEmptyLine(bool B_on) { setStreamSettings(StreamSettings{B_on}); }
	// The eigen cache to read (--ev); null reads none.
	void evPrefix(const char* S_prefix) {
		EigenCacheSettings X = eigenCacheSettings();
		X.B_read             = S_prefix != nullptr;
		X.S_readPrefix       = S_prefix ? S_prefix : "";
		setEigenCacheSettings(X);
	}
	void makeEv(bool B_on) {
		EigenCacheSettings X = eigenCacheSettings();
		X.B_make             = B_on;
		setEigenCacheSettings(X);
	}

private:
	LogSettings        X_log;
	OutputSettings     X_out;
	StreamSettings     X_stream;
	EigenCacheSettings X_eigen;
};
