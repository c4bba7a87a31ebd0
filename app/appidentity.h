/*
 * Compile-time identity constants of the program: its id, short name, version, build number,
 * release flag and icon resource.
 */
#pragma once

namespace lumo::identity {

inline constexpr const char* kId = "app.lumo.lumo";
inline constexpr const char* kName = "lumo";
inline constexpr const char* kVersion = LUMO_VERSION;  // project() in CMakeLists.txt
inline constexpr int kBuild = 1;
inline constexpr bool kRelease = false;
inline constexpr const char* kIconResource = ":/logo.png";

}  // namespace lumo::identity
