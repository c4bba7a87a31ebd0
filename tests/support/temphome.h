// A home directory of the test's own, for the test's lifetime: HOME and XDG_CONFIG_HOME point into
// it, so the user's own folders are neither read nor written.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/scopedvariable.h"
#include "tests/support/tempdir.h"

namespace lumo::testing {

class InTempHome {
public:
    InTempHome() : m_home("HOME", m_dir.path().string()), m_config("XDG_CONFIG_HOME", m_dir.file(".config")) {
        std::filesystem::create_directory(m_dir.file(".config"));
    }

    const std::filesystem::path& path() const { return m_dir.path(); }
    std::string file(const std::string& name) const { return m_dir.file(name); }

private:
    TempDir m_dir;
    ScopedVariable m_home;
    ScopedVariable m_config;
};

}  // namespace lumo::testing
