// ./run build, in a copy of the script with stand-ins for cmake and the package manager on the
// PATH: the job count it builds with, and when it asks the package manager anything.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

void WriteScript(const fs::path& path, const std::string& text) {
    TestSupport::WriteFile(path, "#!/bin/bash\n" + text);
    ::chmod(path.c_str(), 0755);
}

// What nproc says.
std::string Processors() {
    FILE* pipe = popen("nproc", "r");
    char text[32] = {};
    if (pipe) {
        if (!std::fgets(text, sizeof text, pipe)) text[0] = 0;
        pclose(pipe);
    }
    std::string count = text;
    while (!count.empty() && count.back() == '\n') count.pop_back();
    return count;
}

}  // namespace

class RunScript : public ::testing::Test {
protected:
    RunScript() {
        fs::copy_file(fs::path(TARVEX_SOURCE_DIR) / "run", dir.path() / "run");
        const std::string log = dir / "calls.log";
        // Every package is installed but those named in $MISSING.
        WriteScript(dir / "bin/dpkg-query",
                    "echo \"dpkg-query\" >>" + log +
                        "\nfor p in \"$@\"; do case \"$p\" in -*) continue;; esac\n"
                        "  [[ \" $MISSING \" == *\" $p \"* ]] || printf 'install ok installed\\t%s\\n' \"$p\"\n"
                        "done\n");
        WriteScript(dir / "bin/apt-get", "echo \"apt-get $*\" >>" + log + "\n");
        WriteScript(dir / "bin/sudo", "\"$@\"\n");
        WriteScript(dir / "bin/cmake", "echo \"cmake $*\" >>" + log + "\n");
    }

    // ./run build with these variables; what the stand-ins were asked, one call a line.
    std::string Build(const std::string& environment) {
        fs::remove(dir / "calls.log");
        const std::string command = "cd " + dir.str() + " && env PATH=" + (dir / "bin") + ":$PATH " + environment +
                                    " bash ./run build >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return fs::exists(dir / "calls.log") ? TestSupport::ReadFile(dir / "calls.log") : "";
    }

    TestSupport::TempDir dir;
};

TEST_F(RunScript, JobsSetsTheBuildsJobCount) {
    struct Case {
        std::string environment;
        std::string jobs;
    };
    for (const Case& c : {Case{"JOBS=4", "4"}, Case{"JOBS=1", "1"}, Case{"", Processors()}}) {
        SCOPED_TRACE(c.environment);
        const std::string calls = Build(c.environment);
        EXPECT_NE(calls.find("cmake --build build -j " + c.jobs + "\n"), std::string::npos) << calls;
    }
}

TEST_F(RunScript, ThePackageManagerIsAskedOnlyWhenSomethingIsMissing) {
    std::string calls = Build("");
    EXPECT_EQ(calls.find("apt-get"), std::string::npos) << "nothing missing: nothing to install";
    EXPECT_NE(calls.find("dpkg-query"), std::string::npos) << "the first build looks once";
    EXPECT_EQ(calls.find("dpkg-query"), calls.rfind("dpkg-query")) << "one look for every package";

    calls = Build("MISSING=nginx");
    EXPECT_EQ(calls.find("dpkg-query"), std::string::npos) << "found complete before: not asked again: " << calls;
    EXPECT_EQ(calls.find("apt-get"), std::string::npos) << calls;

    fs::remove(dir / "build/.packages");
    calls = Build("MISSING='nginx curl'");
    EXPECT_NE(calls.find("apt-get install"), std::string::npos) << calls;
    EXPECT_NE(calls.find(" nginx curl\n"), std::string::npos) << "only what is missing: " << calls;
}
