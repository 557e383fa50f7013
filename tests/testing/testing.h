// tests/testing/testing.h
//
// What every test program shares: a temporary folder that is removed after
// the test, and an engine fixture that starts each test from a fresh process
// state (no objects, no routines, manual clock, its own data folder).
#pragma once

#include "engine/core/application.h"
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <string>

namespace dravik::testing {

// A fresh folder under $TMPDIR, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return root; }
    std::string operator/(const std::string& name) const { return root + "/" + name; }
    // Writes a file (creating folders); returns its path.
    std::string Write(const std::string& relative, const std::string& bytes) const;

private:
    std::string root;
};

// Resets the engine around each test and points the data folder at a
// temporary one (worlds then land in TMP/Worlds, beside TMP/data).
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    TempDir temp;
    std::string dataPath;
};

// Path of a program built beside the tests (for tests that start processes).
std::string BuiltProgram(const std::string& relativeToBuildRoot);
// Path of the repository's content folder.
std::string ContentDir();
// True when running under the sanitizer build (keep random loops smaller).
bool Sanitized();

}  // namespace dravik::testing
