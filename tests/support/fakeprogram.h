// Puts a shell script of the test's own first on PATH for the test's lifetime.
#pragma once

#include <sys/stat.h>
#include <cstdlib>
#include <string>

#include "process/program.h"
#include "tests/support/scopedvariable.h"
#include "tests/support/tempdir.h"

namespace lumo::testing {

class ScopedPath : public ScopedVariable {
public:
    explicit ScopedPath(const std::string& path) : ScopedVariable("PATH", path) {}

    static std::string current() {
        const char* path = std::getenv("PATH");
        return path ? path : "";
    }
};

// Makes the system directories that programs are looked for in after PATH these, for the
// test's lifetime.
class ScopedSystemDirectories {
public:
    explicit ScopedSystemDirectories(std::vector<std::string> directories) {
        setSystemProgramDirectories(std::move(directories));
    }
    ~ScopedSystemDirectories() { setSystemProgramDirectories(kSystemProgramDirectories); }
    ScopedSystemDirectories(const ScopedSystemDirectories&) = delete;
    ScopedSystemDirectories& operator=(const ScopedSystemDirectories&) = delete;
};

inline void writeScript(const std::string& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
}

class FakeProgram {
public:
    FakeProgram(const std::string& name, const std::string& body)
        : m_path((writeScript(m_dir.file(name), body), m_dir.path().string() + ":" + ScopedPath::current())) {
    }

private:
    TempDir m_dir;
    ScopedPath m_path;
};

}  // namespace lumo::testing
