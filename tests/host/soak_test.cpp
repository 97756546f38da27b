// Long runs stay flat: the busy soak scene (turrets spawning chasing agents, guns firing
// projectiles with a lifetime, routines every frame, a reload every 20 s) holds a bounded
// number of objects and no more heap after its first reloads than before them.
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count: its allocator is not the C library's. Declared here, as
// g++ installs no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace sendero::testing {
namespace {

namespace fs = std::filesystem;

/// Bytes the program holds on the heap now (freed memory the allocator keeps excluded).
int64_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return int64_t(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = mallinfo2();
    return int64_t(m.uordblks + m.hblkhd);
#endif
}

int64_t residentBytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return int64_t(resident) * sysconf(_SC_PAGESIZE);
}

std::map<std::string, std::string> soakContent() {
    const fs::path dir = fs::path(SENDERO_SOURCE_DIR) / "tests/scenes/soak/content";
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        files[fs::relative(e.path(), dir).string()] = text.str();
    }
    return files;
}

TEST(Soak, ObjectsAndHeapStayFlatOverAHundredThousandFrames) {
    constexpr int kFrames = 100000;
    constexpr size_t kWarmReloads = 10;     // caches and pools reach their size
    constexpr size_t kMostObjects = 200;    // 103: 75 shots, 12 walkers and the scene's 16
    constexpr int64_t kHeapSlack = 64 << 10;
    TestWorld t;
    t.dt = 1.0 / 72;  // shorter than the physics step: new shots overlap the one before
    ASSERT_TRUE(t.openContent(soakContent(), 1)) << joined(t.problems);
    ASSERT_EQ(t.world().activeSceneName(), "level 2");

    // The heap is compared right after reloads, when the world holds the fresh scene only.
    std::vector<int64_t> heapAtReload;
    size_t most = 0, scenes = t.sceneEvents.size();
    int64_t rssWarm = 0;
    for (int f = 0; f < kFrames; ++f) {
        t.world().runFrame(t.dt);
        most = std::max(most, t.world().objectCount());
        if (t.sceneEvents.size() == scenes) continue;
        scenes = t.sceneEvents.size();
        heapAtReload.push_back(heapInUse());
        if (heapAtReload.size() == kWarmReloads) rssWarm = residentBytes();
    }
    EXPECT_TRUE(t.problems.empty()) << joined(t.problems);
    EXPECT_TRUE(errorLines(t).empty()) << joined(errorLines(t));
    ASSERT_GE(heapAtReload.size(), 65u) << "the scene reloads every 20 s";
    EXPECT_LE(most, kMostObjects);
    EXPECT_GE(most, 50u) << "the workload is busy";

    const int64_t warm = heapAtReload[kWarmReloads - 1];
    int64_t peak = warm;
    size_t peakAt = kWarmReloads - 1;
    for (size_t i = kWarmReloads; i < heapAtReload.size(); ++i)
        if (heapAtReload[i] > peak) peak = heapAtReload[i], peakAt = i;
    EXPECT_LE(peak - warm, kHeapSlack) << "heap after reload " << kWarmReloads << ": " << warm << " bytes; after reload "
                                       << peakAt + 1 << ": " << peak << " bytes";
    std::printf("soak: %d frames, %zu reloads, at most %zu objects; heap after reload %zu %lld KiB, at most %lld KiB "
                "after later ones, %lld KiB after the last; resident %lld MiB then %lld MiB\n",
                kFrames, heapAtReload.size(), most, kWarmReloads, (long long)(warm >> 10), (long long)(peak >> 10),
                (long long)(heapAtReload.back() >> 10), (long long)(rssWarm >> 20), (long long)(residentBytes() >> 20));
}

}  // namespace
}  // namespace sendero::testing
