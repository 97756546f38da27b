/*
 * Builds one shell command line, runs it with std::system and reads the child's two streams back
 * from files in a temporary directory. Paths and arguments pass through quote, while env is pasted
 * in raw so that the shell reads it as assignments.
 */
#include "app/program.h"

#include "support/test_world.h"

#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

#ifndef SENDERO_EXE
#error "SENDERO_EXE names the built program"
#endif

namespace sendero::testing {

namespace fs = std::filesystem;

namespace {
std::string quote(const std::string& s) {
    std::string q = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and reopens it: a'b becomes 'a'\''b'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
}  // namespace

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Result sendero(const std::vector<std::string>& args, const fs::path& cwd, const std::string& env) {
    TempDir io;
    std::string cmd = "cd " + quote(cwd.string()) + " && " + env + " " + quote(SENDERO_EXE);
    for (auto& a : args) cmd += " " + quote(a);
    cmd += " </dev/null >" + quote((io.path() / "out").string()) + " 2>" + quote((io.path() / "err").string());
    int raw = std::system(cmd.c_str());
    Result r;
    // -1 lies outside the 0 to 255 of real exit codes, so an abnormal end cannot pass for one.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readFile(io.path() / "out");
    r.err = readFile(io.path() / "err");
    return r;
}

}  // namespace sendero::testing
