// Helpers shared by the test programs.
#pragma once

#include <string>

namespace vantiq::test {

// Path of a file made by scripts/make-fixtures.sh.
std::string Fixture(const std::string& name);

// A fresh, empty folder under the build folder's test area, unique per call.
std::string MakeTempDir(const std::string& tag);

// Loads the given library set from the system (fails the test when it cannot).
void LoadLibrariesOrFail(unsigned mask);

} // namespace vantiq::test
