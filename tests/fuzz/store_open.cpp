// Opening the progress store on any file: it never fails, and a store it calls
// persistent keeps what is written to it.
#include "fuzz_support.h"

#include "host/store/sqlite_store.h"

namespace fs = std::filesystem;
using namespace sendero;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path dir = fuzz::scratch() / "store";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    const fs::path file = dir / "progress.db";
    fuzz::writeFile(file, fuzz::text(data, size));

    std::vector<std::string> reports;
    auto report = [&](const std::string& line) { reports.push_back(line); };
    bool persistent = false;
    {
        auto store = host::SqliteStore::open(file, report);
        if (!store) fuzz::broken("open returned no store");
        for (const auto& [key, value] : store->entries())
            if (store->getInt(key, value ^ 1) != value) fuzz::broken("an entry reads back another value");
        store->setInt("fuzz.check", 7);
        // A file open() took as a sound store must take a write; a damaged one is kept aside.
        if (!store->flush() && store->persistent())
            fuzz::broken("a store open() accepted refuses a write: " + (reports.empty() ? std::string() : reports.back()));
        persistent = store->persistent();
    }
    for (const std::string& r : reports)
        if (r.rfind("sendero: ", 0) != 0) fuzz::broken("a report is not a \"sendero: \" line: " + r);
    if (!persistent) return 0;
    reports.clear();
    auto again = host::SqliteStore::open(file, report);
    if (!reports.empty()) fuzz::broken("a store written by the game is damaged on reopening: " + reports.front());
    if (again->getInt("fuzz.check") != 7) fuzz::broken("a value flushed to a persistent store was lost");
    return 0;
}
