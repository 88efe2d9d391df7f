#include <QApplication>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>
#endif

int main(int argc, char** argv) {
#ifndef _WIN32
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A private runtime folder keeps Qt from warning about a missing or shared one.
    std::string runtime = "/tmp/tidewell-e2e-runtime-" + std::to_string(::getpid());
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
#ifndef _WIN32
    ::rmdir(runtime.c_str());
#endif
    return result;
}
