#pragma once
// What one model file may make, counted after instancing: a node may be placed by many
// parents and a mesh by many nodes, so a small file can describe any amount of geometry.
// The collider's and the renderer's readers spend the same budget, so a model is refused
// by both or by neither, with the same words.
#include <cstddef>
#include <string>
#include <string_view>

namespace sendero::host {

struct ModelLimits {
    size_t maxFileBytes = size_t(256) << 20;
    size_t maxVertices = size_t(4) << 20;   ///< placed vertices, every instance counted
    size_t maxIndices = size_t(12) << 20;   ///< placed triangle corners, every instance counted
    size_t maxPlacements = 100000;          ///< nodes visited and primitives placed
    int maxNodeDepth = 64;
    int maxJsonDepth = 64;
};

class ModelBudget {
public:
    explicit ModelBudget(const ModelLimits& limits = {}) : limits_(limits) {}
    const ModelLimits& limits() const { return limits_; }

    /// One more node visited or primitive placed; false with why past the limit.
    bool place(std::string& why);
    /// Room for what a primitive is about to add, asked before it is made.
    bool take(size_t vertices, size_t indices, std::string& why);

    size_t vertices() const { return vertices_; }
    size_t indices() const { return indices_; }

private:
    ModelLimits limits_;
    size_t placements_ = 0, vertices_ = 0, indices_ = 0;
};

/// Whether a number of a model's JSON can place vertices: glTF numbers are doubles, the
/// geometry is floats, and a point at infinity or NaN breaks collision and drawing alike.
bool placeable(double v);
/// Why a number of a node's transform cannot place vertices, in the words both readers use.
std::string transformNumberProblem(size_t node, std::string_view property, double v);
/// Why a vertex is refused: its point, placed by its nodes, is not finite.
std::string unplacedVertex(size_t accessor, size_t element);

/// A reason made one line: it may quote the file's own text (a buffer's name, a
/// library's message), and every problem is one line. A long embedded buffer it quotes
/// (a `data:` URI) is cut to its header and its length: kilobytes of base64 tell nobody
/// anything.
void oneLine(std::string& why);

/// Nesting depth of JSON text, brackets in strings aside, without building it.
int jsonNestingDepth(std::string_view text);

/// The JSON and binary chunks of a GLB file's bytes; false with why when the
/// container is broken. Text that is no GLB is returned as it is.
bool gltfJsonText(std::string_view bytes, std::string_view& json, std::string_view& bin, std::string& why);

}  // namespace sendero::host
