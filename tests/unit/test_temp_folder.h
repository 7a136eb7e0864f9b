// Test support: a fresh temporary folder per test, removed afterwards, with a
// helper that writes a file into it; empty lines of input files are not
// passed over (the program's default).
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_layer_settings.h"

class TempFolderTest : public ::testing::Test {
protected:
	void SetUp() override {
		std::string       tmpl = ::testing::TempDir() + "torveltestXXXXXX";
		std::vector<char> buf(tmpl.begin(), tmpl.end());
		buf.push_back('\0');
		ASSERT_NE(mkdtemp(buf.data()), nullptr);
		dir = buf.data();
		X_settings.passEmptyLine(false);
	}
	void TearDown() override { std::filesystem::remove_all(dir); }
	// Writes content to the file name of the folder and returns its path.
	std::string write(const std::string& name, const std::string& content) {
		std::string path = dir + "/" + name;
		std::ofstream(path, std::ios::binary) << content;
		return path;
	}
	std::string         dir;
	cLayerSettingsScope X_settings;
};
