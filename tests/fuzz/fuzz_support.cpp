/*
 * Keeps one temporary folder per fuzz process and turns failures into aborts, which run no static
 * destructors and so leave the folder behind.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

namespace sendero::fuzz {

namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path dir;
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sendero-fuzz-XXXXXX";
        // mkdtemp writes the final name over the X's, so it needs a writable buffer ending in a
        // null.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) broken("cannot make a scratch folder from " + pattern);
        dir = buf.data();
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

}  // namespace

const fs::path& scratch() {
    static Scratch s;
    return s.dir;
}

void writeFile(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing first flushes the buffer, so the check also sees a write that fails late.
    out.close();
    if (!out) broken("cannot write " + file.string());
}

void broken(const std::string& what) {
    std::fprintf(stderr, "fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

fs::path sourceDir() { return SENDERO_SOURCE_DIR; }

}  // namespace sendero::fuzz
