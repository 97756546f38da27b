// Procedural textures, small and tileable: value noise over a grid that wraps.
#include "assets.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace assets {

namespace {

// Side of every texture in pixels. `write` sizes its buffer from it: 64 * 64 * 3 = 12288 bytes.
constexpr int kSize = 64;

// Mixes the grid point and seed in unsigned arithmetic, where overflow wraps by definition. The
// low 24 bits, divided by their largest value, give a number from 0 to 1 with both ends possible.
// The same input gives the same value, so the textures come out alike on every run.
float hash(int x, int y, int seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xffffff) / float(0xffffff);
}

/// Tileable value noise with `cells` cells across the image.
float noise(float u, float v, int cells, int seed) {
    const float x = u * float(cells), y = v * float(cells);
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    // The double modulo also brings negative indices into 0..cells-1, and the wrap is what makes
    // the edges meet. With 4 cells and u = 0.99, x is 3.96, so the right neighbour is column 4,
    // which becomes column 0.
    auto at = [&](int i, int j) { return hash(((i % cells) + cells) % cells, ((j % cells) + cells) % cells, seed); };
    auto s = [](float t) { return t * t * (3 - 2 * t); };
    const float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    // Bilinear blend of the four corners, multiplied out: with both weights at 1 the terms cancel
    // down to `d`. The eased weights have no slope at the grid points, so cell borders don't show
    // as creases.
    return a + (b - a) * s(fx) + (c - a) * s(fy) + (a - b - c + d) * s(fx) * s(fy);
}

// The weights add up to 1, so the sum stays within 0..1. Each layer has a whole number of cells
// and therefore tiles, and the sum does too.
float fbm(float u, float v, int seed) {
    return 0.5f * noise(u, v, 4, seed) + 0.3f * noise(u, v, 8, seed + 1) + 0.2f * noise(u, v, 16, seed + 2);
}

using Pixel = std::function<void(float u, float v, float rgb[3])>;

bool write(const std::filesystem::path& file, const Pixel& f, std::string& why) {
    std::vector<unsigned char> px(size_t(kSize * kSize * 3));
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            float c[3];
            // Sampled at pixel centres, so u and v run from 0.0078 to 0.9922 and never reach 1.
            f((float(x) + 0.5f) / kSize, (float(y) + 0.5f) / kSize, c);
            for (int k = 0; k < 3; ++k)
                px[size_t((y * kSize + x) * 3 + k)] = (unsigned char)std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255);
        }
    if (!stbi_write_png(file.string().c_str(), kSize, kSize, 3, px.data(), kSize * 3)) {
        why = "cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace

bool makeTextures(const std::filesystem::path& dir, std::string& why) {
    const std::pair<const char*, Pixel> textures[] = {
        {"wood",
         [](float u, float v, float c[3]) {
             // v stays below 1, so this is 0 to 3. It also shifts the noise seed, so the grain
             // breaks off from one plank to the next.
             const int plank = int(v * 4);
             const float grain = std::sin((u * 6 + fbm(u, v, 3 + plank) * 3) * 6.2832f * 2) * 0.5f + 0.5f;
             // A plank is 16 rows high; its first row lies at 0.031 and its second at 0.094, so
             // just one row is darkened.
             const float seam = std::fmod(v * 4, 1.0f) < 0.06f ? 0.55f : 1.0f;
             const float tone = (0.85f + 0.15f * hash(plank, 0, 9)) * seam * (0.8f + 0.2f * grain);
             c[0] = 0.62f * tone, c[1] = 0.43f * tone, c[2] = 0.24f * tone;
         }},
        {"metal",
         [](float u, float v, float c[3]) {
             const float brushed = 0.9f + 0.1f * noise(u, v * 0.05f + u, 32, 5);
             const float du = std::fmod(u * 2, 1.0f) - 0.5f, dv = std::fmod(v * 2, 1.0f) - 0.5f;
             // The outer `abs` folds the panel's four quarters onto one, so this single test
             // places a rivet near each corner.
             const bool rivet = std::abs(std::abs(du) - 0.4f) < 0.04f && std::abs(std::abs(dv) - 0.4f) < 0.04f;
             const float edge = (std::abs(du) > 0.48f || std::abs(dv) > 0.48f) ? 0.6f : 1.0f;
             const float t = brushed * edge * (rivet ? 1.25f : 1.0f);
             c[0] = 0.55f * t, c[1] = 0.57f * t, c[2] = 0.6f * t;
         }},
        {"grass",
         [](float u, float v, float c[3]) {
             const float n = fbm(u, v, 11), blade = noise(u, v, 32, 12);
             c[0] = 0.18f + 0.12f * n, c[1] = 0.38f + 0.25f * n * blade, c[2] = 0.12f + 0.06f * n;
         }},
        {"stone",
         [](float u, float v, float c[3]) {
             const float n = fbm(u, v, 21);
             // Cells of a coarse grid with dark cracks where the noise turns.
             const float crack = std::abs(noise(u, v, 6, 22) - 0.5f) < 0.03f ? 0.6f : 1.0f;
             const float t = (0.75f + 0.35f * n) * crack;
             c[0] = 0.5f * t, c[1] = 0.49f * t, c[2] = 0.47f * t;
         }},
        {"water",
         [](float u, float v, float c[3]) {
             // Three whole waves across the image, bent by noise that tiles, so the ripples meet
             // at the edges. A fractional count would leave a seam.
             const float w = 0.5f + 0.5f * std::sin((u + 0.3f * fbm(u, v, 31)) * 6.2832f * 3);
             c[0] = 0.1f + 0.1f * w, c[1] = 0.35f + 0.15f * w, c[2] = 0.55f + 0.2f * w;
         }},
    };
    // Stops at the first failure with `why` set by `write`; images written before it stay on disk.
    for (const auto& [name, f] : textures)
        if (!write(dir / (std::string(name) + ".png"), f, why)) return false;
    return true;
}

bool thumbnail(const std::filesystem::path& in, const std::filesystem::path& out, int width, std::string& why) {
    int w = 0, h = 0, n = 0;
    // Asking for 3 channels makes the buffer RGB whatever the file holds; `n` only reports the
    // file's own count.
    unsigned char* px = stbi_load(in.string().c_str(), &w, &h, &n, 3);
    if (!px || width <= 0 || width > w) {
        if (px) stbi_image_free(px);
        why = "cannot read " + in.string() + " or the width is not smaller";
        return false;
    }
    // A box filter: each small pixel is the mean of the pixels it covers.
    const int height = h * width / w;
    std::vector<unsigned char> small(size_t(width * height * 3));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Integer bounds make neighbouring boxes touch without gap or overlap: 10 columns
            // shrunk to 4 give 0-2, 2-5, 5-7 and 7-10. Since `width` is at most `w`, no box is
            // empty and the division below is never by zero.
            const int x0 = x * w / width, x1 = (x + 1) * w / width, y0 = y * h / height, y1 = (y + 1) * h / height;
            for (int k = 0; k < 3; ++k) {
                long sum = 0;
                for (int yy = y0; yy < y1; ++yy)
                    for (int xx = x0; xx < x1; ++xx) sum += px[(size_t(yy) * size_t(w) + size_t(xx)) * 3 + size_t(k)];
                small[size_t((y * width + x) * 3 + k)] = (unsigned char)(sum / long((x1 - x0) * (y1 - y0)));
            }
        }
    stbi_image_free(px);
    if (!stbi_write_png(out.string().c_str(), width, height, 3, small.data(), width * 3)) {
        why = "cannot write " + out.string();
        return false;
    }
    return true;
}

}  // namespace assets
