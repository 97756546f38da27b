/*
 * Splits one seed into two states: an engine that the range and sphere draws advance, and a table
 * shuffled once at construction that noise only reads, so sampling noise never shifts later draws.
 */
#include "host/headless.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace sendero::host {

SeededRandom::SeededRandom(uint64_t seed) : rng_(seed) {
    uint8_t p[256];
    std::iota(p, p + 256, 0);
    std::mt19937 shuffle(uint32_t(seed * 2654435761u + 7));
    std::shuffle(p, p + 256, shuffle);
    // Stored twice so that nested lookups need no wrap: the largest index is 255 + 255 + 1 = 511.
    for (int i = 0; i < 512; ++i) perm_[i] = p[i & 255];
}

float SeededRandom::range(float lo, float hi) {
    if (!(hi > lo)) return lo;
    return std::uniform_real_distribution<float>(lo, hi)(rng_);
}

int SeededRandom::range(int lo, int hi) {
    if (hi <= lo) return lo;
    // hi is excluded: range(0, 3) gives 0, 1 or 2.
    return std::uniform_int_distribution<int>(lo, hi - 1)(rng_);
}

Vec3 SeededRandom::insideUnitSphere() {
    // Redraws points outside the sphere, nearly half the cube, so the number of draws varies.
    for (;;) {
        Vec3 v(range(-1.f, 1.f), range(-1.f, 1.f), range(-1.f, 1.f));
        if (glm::dot(v, v) <= 1.0f) return v;
    }
}

namespace {
float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
float grad(uint8_t h, float x, float y) {
    switch (h & 7) {
    case 0: return x + y;
    case 1: return -x + y;
    case 2: return x - y;
    case 3: return -x - y;
    case 4: return x;
    case 5: return -x;
    case 6: return y;
    default: return -y;
    }
}
}  // namespace

float SeededRandom::perlin(float x, float y) {
    float fx = std::floor(x), fy = std::floor(y);
    // The mask wraps negatives too: a floor of -1 becomes cell 255.
    int xi = int(int64_t(fx) & 255), yi = int(int64_t(fy) & 255);
    float dx = x - fx, dy = y - fy;
    float u = fade(dx), v = fade(dy);
    uint8_t aa = perm_[perm_[xi] + yi], ab = perm_[perm_[xi] + yi + 1];
    uint8_t ba = perm_[perm_[xi + 1] + yi], bb = perm_[perm_[xi + 1] + yi + 1];
    // At whole coordinates dx, dy, u and v are 0, so the result is exactly 0.5.
    float l1 = std::lerp(grad(aa, dx, dy), grad(ba, dx - 1, dy), u);
    float l2 = std::lerp(grad(ab, dx, dy - 1), grad(bb, dx - 1, dy - 1), u);
    // Raw noise lies in about -1..1; shift it to about 0..1.
    return 0.5f + 0.5f * std::lerp(l1, l2, v);
}

}  // namespace sendero::host
