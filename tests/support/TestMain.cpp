// The main of every test program: gives a program started by hand the environment CTest gives it, then runs its tests.
//
// CTest starts each test with the variables of tests/CMakeLists.txt (a private data home in the build, the offscreen
// video and null sound drivers, the source and fixture paths). A program started straight from a shell lacks them,
// and its tests would then read and write the real data folder. QV_TEST_HOME tells the two apart: CTest sets it, and
// so does this main before the tests run, so a test's own child process keeps the data home its parent chose.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

// Sets the variables of QV_TEST_DEFAULT_ENV ("NAME=value" entries joined by '|'). The data home and every other
// location of written files are the build's whatever the shell says; the rest keep a value the caller chose.
void SetTestEnvironment() {
    if (std::getenv("QV_TEST_HOME"))
        return;
    const std::string entries = QV_TEST_DEFAULT_ENV;
    size_t start = 0;
    while (start <= entries.size()) {
        size_t end = entries.find('|', start);
        if (end == std::string::npos)
            end = entries.size();
        const std::string entry = entries.substr(start, end - start);
        const size_t equals = entry.find('=');
        if (equals != std::string::npos) {
            const std::string name = entry.substr(0, equals);
            const bool written = name == "QV_TEST_HOME" || name == "XDG_DATA_HOME" || name == "GST_REGISTRY";
            setenv(name.c_str(), entry.c_str() + equals + 1, written ? 1 : 0);
        }
        start = end + 1;
    }
}

} // namespace

int main(int argc, char **argv) {
    SetTestEnvironment();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
