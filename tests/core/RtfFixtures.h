#pragma once

// The byte-exact RTF files the export is held to.

#include <fstream>
#include <sstream>
#include <string>

// A whole file as bytes; "<missing>" when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// One of tests/fixtures/rtf.
inline std::string fixture(const std::string& name) {
    return readFile(std::string(OMBREXA_SOURCE_DIR) + "/tests/fixtures/rtf/" + name);
}
