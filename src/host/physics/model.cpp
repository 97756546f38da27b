// Triangles of model files for mesh colliders: Wavefront OBJ and glTF 2.0 (.gltf with
// embedded or side-by-side buffers, .glb). Only positions and triangle lists are read;
// every offset and index is checked, since content files may be hostile.
#include "host/physics/internal.h"
#include "host/physics/model.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace sendero::host::physics {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

/// A member that may be missing, without copying it.
const json& member(const json& o, const char* key) {
    // A missing key and an owner that is not an object both give this shared empty array, so
    // callers can loop over the result or test is_array() without a special case. It is static
    // because a reference to it is returned.
    static const json empty = json::array();
    auto it = o.find(key);
    return it == o.end() ? empty : *it;
}

// Takes the size first and reads exactly that many bytes. An empty file succeeds with an empty
// `out`; one that shrinks in between fails the read, because fewer bytes arrive than were asked
// for.
bool readFile(const fs::path& p, std::string& out, size_t maxBytes, std::string& why) {
    std::error_code ec;
    auto size = fs::file_size(p, ec);
    if (ec) {
        why = "cannot read " + p.filename().string();
        return false;
    }
    // Tested before `out` is resized, so the limit also bounds the memory taken. The message
    // rounds down to whole MiB: a limit of 1.5 MiB is reported as 1.
    if (size > maxBytes) {
        why = p.filename().string() + " is larger than " + std::to_string(maxBytes >> 20) + " MiB";
        return false;
    }
    std::ifstream in(p, std::ios::binary);
    out.resize(size_t(size));
    if (!in.read(out.data(), std::streamsize(size))) {
        why = "cannot read " + p.filename().string();
        return false;
    }
    return true;
}

// Reads line by line and appends to `v` and `idx`. Face indices are positions in `v`, so `v` must
// come in empty. After a failure both vectors still hold what the earlier lines gave.
bool readObj(std::string_view bytes, std::vector<btVector3>& v, std::vector<int>& idx, ModelBudget& budget,
             std::string& why) {
    std::istringstream in{std::string(bytes)};
    std::string line;
    int lineNo = 0;
    std::vector<int> face;
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        // Only "v" and "f" lines matter; blank lines, comments, normals and the rest match neither
        // branch. Numbers after the third on a vertex line are ignored.
        if (tag == "v") {
            float x, y, z;
            if (!(ls >> x >> y >> z)) {
                why = "line " + std::to_string(lineNo) + ": a vertex needs three numbers";
                return false;
            }
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
                why = "line " + std::to_string(lineNo) + ": a vertex is not a finite point";
                return false;
            }
            if (!budget.take(1, 0, why)) return false;
            v.emplace_back(x, y, z);
        } else if (tag == "f") {
            face.clear();
            std::string tok;
            while (ls >> tok) {
                long i = 0;
                try {
                    // Keeps what stands before the first slash: "7/2/5" gives 7. Without a slash,
                    // find returns npos and the whole token is used. stol throws when there is no
                    // number or it does not fit a long.
                    i = std::stol(tok.substr(0, tok.find('/')));
                } catch (...) {
                    why = "line " + std::to_string(lineNo) + ": bad face index \"" + tok + "\"";
                    return false;
                }
                // Counts the vertices read so far, so a face can only name vertices that stand
                // above it in the file.
                long n = long(v.size());
                // With 8 vertices read, 5 becomes 4, -1 becomes 7 and -8 becomes 0; -9 gives -1
                // and is refused below, as is 9, which gives 8.
                long k = i > 0 ? i - 1 : n + i;  // negative indices count back from the last vertex
                if (i == 0 || k < 0 || k >= n) {
                    why = "line " + std::to_string(lineNo) + ": face index " + tok + " names no vertex";
                    return false;
                }
                face.push_back(int(k));
            }
            // A face of n corners makes n - 2 triangles. The size test comes first because the
            // subtraction is unsigned and would wrap for fewer than two corners; faces with fewer
            // than three add nothing.
            if (face.size() >= 3 && !budget.take(0, 3 * (face.size() - 2), why)) return false;
            // Splits the face as a fan around its first corner: a b c d becomes (a, b, c) and (a,
            // c, d).
            for (size_t t = 2; t < face.size(); ++t) idx.insert(idx.end(), {face[0], face[t - 1], face[t]});
        }
    }
    return true;
}

// Decodes both the standard and the URL alphabet. `ok` tells a refusal from an empty input, since
// both return an empty string.
std::string decodeBase64(std::string_view s, bool& ok) {
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+' || c == '-') return 62;
        if (c == '/' || c == '_') return 63;
        return -1;
    };
    std::string out;
    out.reserve(s.size() * 3 / 4);
    // Bits wait in `acc` until eight are there; `bits` counts those not yet written. For "TW" the
    // values 19 and 22 make 12 bits, 1238; shifting right by 4 gives 77, the letter M, and 4 bits
    // wait. Older bits move out at the top, which is well defined for an unsigned type.
    uint32_t acc = 0;
    int bits = 0;
    ok = true;
    for (char c : s) {
        // Padding and line breaks carry no bits. Bits left over at the end, fewer than eight, are
        // dropped, so "TQ==" and "TQ" both give one byte.
        if (c == '=' || c == '\n' || c == '\r') continue;
        int x = val(c);
        if (x < 0) {
            ok = false;
            return {};
        }
        acc = (acc << 6) | uint32_t(x);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char((acc >> bits) & 0xff));
        }
    }
    return out;
}

/// A refusal met deep in the document: what is wrong, ready to be the reason.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A whole JSON number (an index, a count, a code). A fraction or a number past 64 bits
/// is refused rather than converted: the conversion would be undefined.
int64_t whole(const json& j, const std::string& what) {
    // The unsigned test must come first: the JSON library also answers true to is_number_integer()
    // for unsigned values, and one above INT64_MAX would then be converted without this check.
    if (j.is_number_unsigned()) {
        if (j.get<uint64_t>() > uint64_t(INT64_MAX)) throw Refusal(what + " is too large");
        return int64_t(j.get<uint64_t>());
    }
    if (j.is_number_integer()) return j.get<int64_t>();
    // Reached by strings and other types too, and by any number written with a fraction, even 2.0,
    // which the parser stores as floating point.
    throw Refusal(what + " is not a whole number");
}

/// A size or an offset: a whole number, not negative.
size_t extent(const json& j, const std::string& what) {
    const int64_t v = whole(j, what);
    if (v < 0) throw Refusal(what + " is negative");
    return size_t(v);
}

/// A number of a node's transform, as the float a vertex is placed with.
float transformNumber(const json& j, size_t node, const char* property) {
    if (!j.is_number()) throw Refusal("node " + std::to_string(node) + " \"" + property + "\" holds a value that is no number");
    const double v = j.get<double>();
    // Tested while still a double, because converting a double outside float's range is undefined.
    if (!placeable(v)) throw Refusal(transformNumberProblem(node, property, v));
    return float(v);
}

// Walks the scene's nodes and appends each mesh primitive, already moved to its world place, to
// one vertex and one index list. node() calls mesh(), which reads accessors through view(), which
// gets its bytes from buffer(). Problems travel two ways, as false with `why` set or as an
// exception, and read() turns both into false with a reason.
class Gltf {
public:
    // The document, the GLB bytes and the budget are referred to, not copied, so they must outlive
    // this object.
    Gltf(const json& doc, fs::path dir, std::string_view glbBin, ModelBudget& budget)
        : doc_(doc), dir_(std::move(dir)), glbBin_(glbBin), budget_(budget) {}

    // True does not promise triangles: a document with no meshes, or only primitives that are
    // skipped, succeeds and adds nothing.
    bool read(std::vector<btVector3>& v, std::vector<int>& idx, std::string& why) {
        try {
            const json& meshes = member(doc_, "meshes");
            if (!meshes.is_array()) return fail("\"meshes\" is not an array", why);
            if (doc_.contains("scenes") && doc_["scenes"].is_array() && !doc_["scenes"].empty()) {
                // Without a "scene" member the first scene is read. The other scenes are not
                // visited.
                const int64_t s = doc_.contains("scene") ? whole(doc_["scene"], "\"scene\"") : 0;
                if (s < 0 || size_t(s) >= doc_["scenes"].size()) return fail("\"scene\" names no scene", why);
                const std::string where = "scene " + std::to_string(s) + " \"nodes\"";
                const json& roots = member(doc_["scenes"][size_t(s)], "nodes");
                if (!roots.is_array()) return fail(where + " is not an array", why);
                for (const json& r : roots)
                    if (!node(whole(r, where), btTransform::getIdentity(), 0, v, idx, why)) return false;
            } else {
                // No scene: every mesh as it stands.
                for (size_t m = 0; m < meshes.size(); ++m)
                    if (!mesh(int64_t(m), btTransform::getIdentity(), v, idx, why)) return false;
            }
            return true;
        } catch (const Refusal& e) {
            // Refusal is caught ahead of std::exception, from which it derives, so its text
            // reaches the user without the "malformed glTF" prefix.
            return fail(e.what(), why);
        } catch (const std::exception& e) {
            // Errors of the JSON library end here, such as at() on a missing key or get() on a
            // value of the wrong type. That is why the methods below use at() for required members
            // without a check of their own.
            return fail(std::string("malformed glTF: ") + e.what(), why);
        }
    }

private:
    static bool fail(const std::string& s, std::string& why) {
        why = s;
        return false;
    }

    /// A member that must be an array when present; `where` names its owner.
    static const json& list(const json& o, const char* key, const std::string& where) {
        // A missing member passes the array test, since member() then returns an empty array.
        const json& x = member(o, key);
        if (!x.is_array()) throw Refusal(where + " \"" + key + "\" is not an array");
        return x;
    }

    // Places one node and then its children, depth first. A node reached by several paths is
    // placed once for each, with that path's transform.
    bool node(int64_t i, const btTransform& parent, int depth, std::vector<btVector3>& v, std::vector<int>& idx,
              std::string& why) {
        const json& nodes = doc_.at("nodes");
        if (i < 0 || size_t(i) >= nodes.size()) return fail("a node index names no node", why);
        // Roots have depth 0, so a limit of n allows n + 1 levels. This is also what ends the
        // recursion when a node is its own descendant.
        if (depth > budget_.limits().maxNodeDepth) return fail("nodes nest too deep (a cycle?)", why);
        // Charged on every visit, because depth alone does not bound the work: if each node lists
        // the next one twice, depth 10 already has 1024 visits.
        if (!budget_.place(why)) return false;
        const size_t at = size_t(i);
        const json& n = nodes[at];
        const std::string where = "node " + std::to_string(at);
        auto numbers = [&](const char* key, size_t count, float* out) {
            // `n` is const, and operator[] on a const object needs the key to exist, so every call
            // to numbers() stands behind contains().
            const json& x = n[key];
            if (!x.is_array() || x.size() != count)
                throw Refusal(where + " \"" + key + "\" needs " + std::to_string(count) + " numbers");
            for (size_t k = 0; k < count; ++k) out[k] = transformNumber(x[k], at, key);
        };
        // The node's full transform, scale included in the basis (it applies to vertices).
        btTransform world;
        // A matrix wins: translation, rotation and scale on the same node are then not read.
        if (n.contains("matrix")) {
            // Passed to numbers() as a float array, so this needs Bullet built with single
            // precision scalars.
            btScalar f[16];
            numbers("matrix", 16, f);
            btTransform local;
            local.setFromOpenGLMatrix(f);  // column-major, as glTF stores it
            world = parent * local;
        } else {
            // The defaults are the identity, so a node with none of the three properties keeps its
            // parent's transform.
            float t[3] = {0, 0, 0}, r[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
            if (n.contains("translation")) numbers("translation", 3, t);
            if (n.contains("rotation")) numbers("rotation", 4, r);
            if (n.contains("scale")) numbers("scale", 3, s);
            btQuaternion q(r[0], r[1], r[2], r[3]);
            // Must come before normalize(), which divides by the length and would spread NaN into
            // every vertex below this node.
            if (q.length2() < 1e-12f) return fail("a node rotation is not a rotation", why);
            q.normalize();
            // scaled() multiplies the basis columns, so a vertex is scaled first, then rotated,
            // then moved. With scale 2, a quarter turn about z and translation (5, 0, 0), the
            // point (1, 0, 0) goes to (2, 0, 0), (0, 2, 0) and finally (5, 2, 0).
            world = parent * btTransform(btMatrix3x3(q).scaled(btVector3(s[0], s[1], s[2])), btVector3(t[0], t[1], t[2]));
        }
        if (n.contains("mesh") && !mesh(whole(n["mesh"], where + " \"mesh\""), world, v, idx, why)) return false;
        if (!n.contains("children")) return true;
        // Children receive this node's world transform as their parent, so transforms accumulate
        // down the tree.
        for (const json& c : list(n, "children", where))
            if (!node(whole(c, where + " \"children\""), world, depth + 1, v, idx, why)) return false;
        return true;
    }

    // Appends one placed copy of the mesh's triangles. A mesh used by several nodes is read and
    // stored again for each, since its vertices are stored already transformed.
    bool mesh(int64_t m, const btTransform& t, std::vector<btVector3>& v, std::vector<int>& idx, std::string& why) {
        const json& meshes = doc_.at("meshes");
        if (m < 0 || size_t(m) >= meshes.size()) return fail("a mesh index names no mesh", why);
        const std::string where = "mesh " + std::to_string(m);
        for (const json& p : list(meshes[size_t(m)], "primitives", where)) {
            if (!budget_.place(why)) return false;
            // glTF takes a primitive without "mode" as a triangle list, so only an explicit other
            // mode is skipped.
            if (p.contains("mode") && whole(p["mode"], where + " \"mode\"") != 4) continue;  // triangle lists only
            const json& attrs = p.at("attributes");
            if (!attrs.contains("POSITION")) continue;
            const int64_t posAcc = whole(attrs["POSITION"], where + " \"POSITION\"");
            // The -1 is never looked up: both uses of `indAcc` below are behind the same
            // contains("indices") test.
            const int64_t indAcc = p.contains("indices") ? whole(p["indices"], where + " \"indices\"") : -1;
            // What this placement adds is paid for before anything is made.
            const size_t vertexCount = count(posAcc);
            // Without indices, each vertex is its own index and three in a row make a triangle.
            const size_t indexCount = p.contains("indices") ? count(indAcc) : vertexCount;
            // Only whole triangles are charged, matching the loop below, which drops a remainder:
            // 8 indices cost 6 and give 2 triangles.
            if (!budget_.take(vertexCount, indexCount - indexCount % 3, why)) return false;
            std::vector<btVector3> pos;
            if (!positions(posAcc, pos, why)) return false;
            // Indices in the file count from the primitive's own first vertex; `v` already holds
            // earlier primitives. With 100 vertices there, index 3 becomes 103.
            const int base = int(v.size());
            for (size_t k = 0; k < pos.size(); ++k) {
                const btVector3 x = t * pos[k];
                // positions() passes on whatever floats the file holds, so infinities and NaN
                // stored there are caught here, along with finite values that overflow in the
                // transform.
                if (!std::isfinite(x.x()) || !std::isfinite(x.y()) || !std::isfinite(x.z()))
                    return fail(unplacedVertex(size_t(posAcc), k), why);
                v.push_back(x);
            }
            std::vector<uint32_t> ind;
            if (p.contains("indices")) {
                if (!indices(indAcc, ind, why)) return false;
            } else {
                for (uint32_t k = 0; k < pos.size(); ++k) ind.push_back(k);
            }
            // Written as k + 2 < size because size - 2 would wrap for an empty or one-element
            // list.
            for (size_t k = 0; k + 2 < ind.size(); k += 3) {
                // Compared with this primitive's vertices, not with all of `v`; otherwise an index
                // could reach into another primitive.
                if (ind[k] >= pos.size() || ind[k + 1] >= pos.size() || ind[k + 2] >= pos.size())
                    return fail("an index names no vertex", why);
                idx.insert(idx.end(), {base + int(ind[k]), base + int(ind[k + 1]), base + int(ind[k + 2])});
            }
        }
        return true;
    }

    static std::string accessorName(int64_t a) { return "accessor " + std::to_string(a); }

    /// An accessor's element count (0 for one that does not exist: reading it then fails).
    size_t count(int64_t a) const {
        // Lets mesh() charge the budget before it reads. With 0 returned for a bad index, the
        // charge is nothing and the later read gives the proper reason.
        const json& acc = member(doc_, "accessors");
        if (!acc.is_array() || a < 0 || size_t(a) >= acc.size()) return 0;
        return extent(acc[size_t(a)].at("count"), accessorName(a) + " \"count\"");
    }

    /// The bytes of an accessor's elements: element k at data + k * stride.
    bool view(int64_t a, size_t elemSize, const char** data, size_t* stride, size_t* count, int64_t* componentType,
              std::string& why) {
        // Follows accessor to buffer view to buffer and checks each range before handing out a
        // pointer. The pointer leads into a string held by `buffers_`, so it stays valid as long
        // as this object does.
        const json& acc = doc_.at("accessors");
        if (a < 0 || size_t(a) >= acc.size()) return fail("an accessor index names no accessor", why);
        const json& x = acc[size_t(a)];
        const std::string where = accessorName(a);
        *count = extent(x.at("count"), where + " \"count\"");
        *componentType = whole(x.at("componentType"), where + " \"componentType\"");
        if (!x.contains("bufferView")) return fail("accessors without buffer views are not supported", why);
        const json& views = doc_.at("bufferViews");
        const size_t vi = extent(x["bufferView"], where + " \"bufferView\"");
        if (vi >= views.size()) return fail("a buffer view index names no view", why);
        const json& bv = views[vi];
        const std::string viewName = "buffer view " + std::to_string(vi);
        const std::string* buf = nullptr;
        if (!buffer(whole(bv.at("buffer"), viewName + " \"buffer\""), &buf, why)) return false;
        auto optional = [](const json& o, const char* key, const std::string& name) {
            return o.contains(key) ? extent(o[key], name + " \"" + key + "\"") : size_t(0);
        };
        const size_t viewOff = optional(bv, "byteOffset", viewName);
        const size_t viewLen = extent(bv.at("byteLength"), viewName + " \"byteLength\"");
        const size_t off = optional(x, "byteOffset", where);
        *stride = optional(bv, "byteStride", viewName);
        // A missing or zero stride means the elements are packed tightly. This also keeps the
        // division below from dividing by zero.
        if (*stride == 0) *stride = elemSize;
        // Compared by subtraction because viewOff + viewLen could wrap around. The first test
        // makes sure the subtraction itself cannot.
        if (viewOff > buf->size() || viewLen > buf->size() - viewOff) return fail("a buffer view runs past its buffer", why);
        // The division comes first so that the product after it cannot overflow. The last element
        // needs only its own size, not a full stride. With a view of 100 bytes, offset 4, and
        // stride and element of 12, a count of 8 ends at 4 + 84 + 12 = 100 and passes; a count of
        // 9 ends at 112 and is refused.
        if (*count > 0 && (off > viewLen || (*count - 1) > (viewLen - off) / *stride ||
                           off + (*count - 1) * *stride + elemSize > viewLen))
            return fail("an accessor runs past its buffer view", why);
        *data = buf->data() + viewOff + off;
        return true;
    }

    bool positions(int64_t a, std::vector<btVector3>& out, std::string& why) {
        const char* data;
        size_t stride, count;
        int64_t type;
        // The range is checked for 12 bytes per element, three floats, before the type is known;
        // the type test below runs before any element is read.
        if (!view(a, 12, &data, &stride, &count, &type, why)) return false;
        const json& t = doc_["accessors"][size_t(a)];
        if (type != 5126 || !t.contains("type") || t["type"] != "VEC3") return fail("positions must be float VEC3", why);
        out.resize(count);
        for (size_t k = 0; k < count; ++k) {
            float f[3];
            // Copied rather than cast, since an element may start at any byte offset. The bytes
            // are used as stored, little-endian in glTF, so the host must be little-endian too.
            std::memcpy(f, data + k * stride, sizeof f);
            out[k] = btVector3(f[0], f[1], f[2]);
        }
        return true;
    }

    bool indices(int64_t a, std::vector<uint32_t>& out, std::string& why) {
        const auto& acc = doc_.at("accessors");
        if (a < 0 || size_t(a) >= acc.size()) return fail("an accessor index names no accessor", why);
        int64_t type = whole(acc[size_t(a)].at("componentType"), accessorName(a) + " \"componentType\"");
        // The element size must be known before view() can check the range, so the accessor is
        // looked up here first. A size of 0 marks a type that is refused.
        const size_t size = type == 5121 ? 1 : type == 5123 ? 2 : type == 5125 ? 4 : 0;
        if (!size) return fail("indices must be unsigned integers", why);
        const char* data;
        size_t stride, count;
        if (!view(a, size, &data, &stride, &count, &type, why)) return false;
        out.resize(count);
        for (size_t k = 0; k < count; ++k) {
            const char* p = data + k * stride;
            // char may be signed: without the cast, byte 200 could widen to 4294967240.
            if (size == 1) out[k] = uint8_t(*p);
            else if (size == 2) {
                uint16_t x;
                std::memcpy(&x, p, 2);
                out[k] = x;
            } else std::memcpy(&out[k], p, 4);
        }
        return true;
    }

    bool buffer(int64_t b, const std::string** out, std::string& why) {
        // Many accessors share a buffer, so each is read or decoded once and kept under its index.
        if (auto it = buffers_.find(b); it != buffers_.end()) {
            *out = &it->second;
            return true;
        }
        const json& bufs = doc_.at("buffers");
        if (b < 0 || size_t(b) >= bufs.size()) return fail("a buffer index names no buffer", why);
        const json& x = bufs[size_t(b)];
        std::string data;
        if (!x.contains("uri")) {
            // Only the first buffer may leave out its URI; its bytes are then the binary part of
            // the GLB.
            if (b != 0 || glbBin_.empty()) return fail("a buffer has no data", why);
            data = std::string(glbBin_);
        } else {
            std::string uri = x["uri"].get<std::string>();
            if (uri.rfind("data:", 0) == 0) {
                size_t comma = uri.find(',');
                if (comma == std::string::npos || uri.substr(0, comma).find(";base64") == std::string::npos)
                    return fail("a data URI must be base64", why);
                bool ok;
                data = decodeBase64(std::string_view(uri).substr(comma + 1), ok);
                if (!ok) return fail("a data URI is not valid base64", why);
            } else {
                // A file beside the model, never one elsewhere.
                fs::path rel(uri);
                // A colon rules out drive letters and URL schemes. "sub/data.bin" passes,
                // "../data.bin" does not.
                if (uri.find(':') != std::string::npos || rel.is_absolute() ||
                    std::any_of(rel.begin(), rel.end(), [](const fs::path& part) { return part == ".."; }))
                    return fail("buffer \"" + uri + "\" is outside the model's folder", why);
                std::error_code ec;
                fs::path full = fs::weakly_canonical(dir_ / rel, ec);
                fs::path base = fs::weakly_canonical(dir_, ec);
                // Both paths are resolved first, so a symbolic link that leads out of the folder
                // shows. Comparing whole path components matters: for the folder "models/a", the
                // file "models/ab/x" fails at "a" against "ab", where a comparison of characters
                // would accept it.
                auto mis = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
                if (ec || mis.first != base.end()) return fail("buffer \"" + uri + "\" is outside the model's folder", why);
                if (!readFile(full, data, budget_.limits().maxFileBytes, why)) return false;
            }
        }
        // More data than declared is accepted, as happens when a GLB's binary part is padded. Only
        // too little is refused.
        const size_t want = x.contains("byteLength") ? extent(x["byteLength"], "buffer " + std::to_string(b) + " \"byteLength\"") : 0;
        if (data.size() < want) return fail("a buffer is shorter than its byteLength", why);
        *out = &(buffers_[b] = std::move(data));
        return true;
    }

    const json& doc_;
    fs::path dir_;
    std::string_view glbBin_;
    ModelBudget& budget_;
    // A std::map, because buffer() and view() hand out pointers into its strings, and inserting
    // further buffers does not move them.
    std::map<int64_t, std::string> buffers_;
};

bool readGltf(std::string_view bytes, const fs::path& dir, std::vector<btVector3>& v, std::vector<int>& idx,
              ModelBudget& budget, std::string& why) {
    std::string_view jsonText, bin;
    if (!gltfJsonText(bytes, jsonText, bin, why)) return false;
    const int maxDepth = budget.limits().maxJsonDepth;
    // Measured on the raw text, before any document is built from it.
    if (jsonNestingDepth(jsonText) > maxDepth) {
        why = "its JSON nests deeper than " + std::to_string(maxDepth) + " levels";
        return false;
    }
    // The last argument turns parse exceptions off; a syntax error then gives a discarded value,
    // tested next.
    json doc = json::parse(jsonText, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        why = "not valid glTF JSON";
        return false;
    }
    Gltf g(doc, dir, bin, budget);
    return g.read(v, idx, why);
}

std::string lowered(std::string_view s) {
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF.
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Expects the extension in lower case with its dot, so callers pass it through lowered() first.
bool knownFormat(const std::string& ext, std::string& why) {
    if (ext == ".obj" || ext == ".gltf" || ext == ".glb") return true;
    why = "unknown model format \"" + ext + "\" (OBJ, glTF and GLB are read)";
    return false;
}

// All the public readers end up here. `dir` matters only to glTF, as the folder its buffer files
// are looked for in. On failure the vectors may hold part of the model.
bool readBytes(std::string_view bytes, std::string_view extension, const fs::path& dir, std::vector<btVector3>& vertices,
               std::vector<int>& indices, std::string& why, const ModelLimits& limits) {
    const std::string ext = lowered(extension);
    if (!knownFormat(ext, why)) return false;
    // readPath() has already applied this limit to the file; the test here covers bytes a caller
    // hands over directly.
    if (bytes.size() > limits.maxFileBytes) {
        why = "it is larger than " + std::to_string(limits.maxFileBytes >> 20) + " MiB";
        return false;
    }
    // One budget serves the whole model, so its limits apply to the sum of all faces, nodes and
    // primitives.
    ModelBudget budget(limits);
    const bool ok = ext == ".obj" ? readObj(bytes, vertices, indices, budget, why)
                                  : readGltf(bytes, dir, vertices, indices, budget, why);
    // The reason can quote text from the model, such as a face token or a buffer's URI.
    oneLine(why);
    return ok;
}

bool readPath(const fs::path& p, std::vector<btVector3>& vertices, std::vector<int>& indices, std::string& why,
              const ModelLimits& limits) {
    // The format first: a file of another kind is not read at all.
    if (!knownFormat(lowered(p.extension().string()), why)) return false;
    std::string bytes;
    if (!readFile(p, bytes, limits.maxFileBytes, why)) return false;
    return readBytes(bytes, p.extension().string(), p.parent_path(), vertices, indices, why, limits);
}

// Appends to both outputs. The indices count from this model's first vertex, not from the start of
// `vertices`.
void toPublic(const std::vector<btVector3>& v, const std::vector<int>& idx, std::vector<Vec3>& vertices,
              std::vector<uint32_t>& indices) {
    vertices.reserve(vertices.size() + v.size());
    for (const btVector3& x : v) vertices.push_back(vec(x));
    indices.insert(indices.end(), idx.begin(), idx.end());
}

}  // namespace

// Uses the default limits and writes straight into the caller's vectors, so after false they may
// hold part of the model.
bool readModel(const std::string& file, std::vector<btVector3>& vertices, std::vector<int>& indices, std::string& why) {
    return readPath(file, vertices, indices, why, ModelLimits{});
}

}  // namespace sendero::host::physics

namespace sendero::host {

bool readModelBytes(std::string_view bytes, std::string_view extension, const std::filesystem::path& dir,
                    std::vector<Vec3>& vertices, std::vector<uint32_t>& indices, std::string& why,
                    const ModelLimits& limits) {
    // Read into local vectors first, so the caller's outputs stay untouched when the model is
    // refused.
    std::vector<btVector3> v;
    std::vector<int> idx;
    if (!physics::readBytes(bytes, extension, dir, v, idx, why, limits)) return false;
    physics::toPublic(v, idx, vertices, indices);
    return true;
}

bool readModelTriangles(const std::filesystem::path& file, std::vector<Vec3>& vertices, std::vector<uint32_t>& indices,
                        std::string& why, const ModelLimits& limits) {
    std::vector<btVector3> v;
    std::vector<int> idx;
    // As with bytes in memory, nothing reaches the outputs unless the whole file was read.
    if (!physics::readPath(file, v, idx, why, limits)) return false;
    physics::toPublic(v, idx, vertices, indices);
    return true;
}

}  // namespace sendero::host
