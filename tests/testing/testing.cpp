/*
 * Gives tests a throwaway folder and an engine that carries nothing over from the test before. The
 * folder belongs to the fixture object, so it already exists when SetUp derives the data path from
 * it, and it is deleted only after TearDown has reset the engine and given the clock back.
 */
#include "tests/testing/testing.h"

#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/core/frame.h"
#include "engine/core/time.h"

#include <ftw.h>
#include <unistd.h>

#include <cstdlib>

namespace dravik::testing {

namespace {
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }
}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/dravik-test-XXXXXX";
    char* made = ::mkdtemp(pattern.data());
    root = made ? made : "";
}

TempDir::~TempDir() {
    // Depth first, so a folder is empty by the time remove reaches it; symbolic links are removed,
    // not followed. An empty root means mkdtemp failed, and nothing is deleted.
    if (!root.empty()) ::nftw(root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempDir::Write(const std::string& relative, const std::string& bytes) const {
    const std::string path = root + "/" + relative;
    const size_t slash = path.find_last_of('/');
    File::CreateDirectories(path.substr(0, slash));
    File::WriteAtomic(path, bytes);
    return path;
}

void EngineTest::SetUp() {
    Frame::ResetAll();
    Time::SetManualClock(true);
    dataPath = temp / "data";
    Application::SetDataPath(dataPath);
    Application::SetContentPath(ContentDir());
}

void EngineTest::TearDown() {
    Frame::ResetAll();
    Time::SetManualClock(false);
}

std::string BuiltProgram(const std::string& relativeToBuildRoot) {
    return std::string(DRAVIK_BUILD_ROOT) + "/" + relativeToBuildRoot;
}

std::string ContentDir() { return DRAVIK_SOURCE_CONTENT_DIR; }

bool Sanitized() { return std::getenv("DRAVIK_SANITIZED") != nullptr; }

}  // namespace dravik::testing
