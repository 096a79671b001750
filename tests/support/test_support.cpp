#include "tests/support/test_support.h"

#include "engine/av/library_loader.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vantiq::test {

std::string Fixture(const std::string& name) {
    return std::string(VANTIQ_FIXTURE_DIR) + "/" + name;
}

std::string MakeTempDir(const std::string& tag) {
    static std::atomic<int> counter{0};
    namespace fs = std::filesystem;
    fs::path dir = fs::path(VANTIQ_BINARY_DIR) / "test-tmp" /
                   (tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

void LoadLibrariesOrFail(unsigned mask) {
    auto& loader = engine::TLibraryLoader::Instance();
    ASSERT_TRUE(loader.LoadSet(static_cast<engine::TLibraryMask>(mask))) << loader.LastError();
}

} // namespace vantiq::test
