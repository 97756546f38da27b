#pragma once
// A small mesh builder that writes self-contained glTF 2.0 files: one mesh, one
// primitive per material, the buffer embedded as base64 so a model is one file.
#include <glm/glm.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace assets {

struct Material {
    std::string name;
    glm::vec4 color{1, 1, 1, 1};
    float metallic = 0.0f;
    float roughness = 0.8f;
    std::string texture;  ///< image beside the model (relative), or empty
    glm::vec3 emissive{0, 0, 0};
};

class MeshBuilder {
public:
    /// Adds a material and returns its index; parts are added to the current one.
    int material(const Material& m);
    void use(int material) { current_ = material; }

    /// The placement applied to everything added until it is changed.
    void setTransform(const glm::mat4& m) { xf_ = m; }
    void resetTransform() { xf_ = glm::mat4(1.0f); }

    void box(glm::vec3 center, glm::vec3 size, float uvScale = 1.0f);
    /// A cylinder (a cone when topRadius is 0) standing on base along +y.
    void cylinder(glm::vec3 base, float radius, float topRadius, float height, int segments, bool caps = true);
    /// A sphere scaled by `scale` (an ellipsoid), with optional per-vertex roughness.
    void sphere(glm::vec3 center, glm::vec3 scale, int stacks, int slices, float jitter = 0.0f, unsigned seed = 1);
    /// A wedge on the footprint size.x by size.z rising from 0 at -z to size.y at +z.
    void wedge(glm::vec3 center, glm::vec3 size);
    /// A quad grid in the xz plane with heights from f(x, z).
    template <class F> void grid(glm::vec2 size, int cells, F height);

    void triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec2 ua = {0, 0}, glm::vec2 ub = {1, 0},
                  glm::vec2 uc = {0, 1});
    void quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec2 uvMax = {1, 1});

    /// Writes the model; returns false with why on failure.
    bool write(const std::filesystem::path& file, std::string& why) const;

private:
    struct Vertex {
        glm::vec3 p, n;
        glm::vec2 uv;
    };
    struct Part {
        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices;
    };
    uint32_t add(glm::vec3 p, glm::vec3 n, glm::vec2 uv);
    void index(uint32_t a, uint32_t b, uint32_t c);

    std::vector<Material> materials_;
    std::vector<Part> parts_;
    int current_ = 0;
    glm::mat4 xf_{1.0f};
};

template <class F> void MeshBuilder::grid(glm::vec2 size, int cells, F height) {
    const int n = cells + 1;
    std::vector<glm::vec3> p(size_t(n * n));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const float x = (float(i) / float(cells) - 0.5f) * size.x, z = (float(j) / float(cells) - 0.5f) * size.y;
            p[size_t(j * n + i)] = {x, height(x, z), z};
        }
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const auto& a = p[size_t(j * n + i)];
            const auto& b = p[size_t(j * n + i + 1)];
            const auto& c = p[size_t((j + 1) * n + i + 1)];
            const auto& d = p[size_t((j + 1) * n + i)];
            quad(a, d, c, b, {1, 1});
        }
}

}  // namespace assets
