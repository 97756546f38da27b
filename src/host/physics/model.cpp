// Triangles of model files for mesh colliders: Wavefront OBJ and glTF 2.0 (.gltf with
// embedded or side-by-side buffers, .glb). Only positions and triangle lists are read;
// every offset and index is checked, since content files may be hostile.
#include "host/physics/internal.h"
#include "host/physics/model.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace sendero::host::physics {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

/// A member that may be missing, without copying it.
const json& member(const json& o, const char* key) {
    static const json empty = json::array();
    auto it = o.find(key);
    return it == o.end() ? empty : *it;
}

bool readFile(const fs::path& p, std::string& out, size_t maxBytes, std::string& why) {
    std::error_code ec;
    auto size = fs::file_size(p, ec);
    if (ec) {
        why = "cannot read " + p.filename().string();
        return false;
    }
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
        if (tag == "v") {
            float x, y, z;
            if (!(ls >> x >> y >> z)) {
                why = "line " + std::to_string(lineNo) + ": a vertex needs three numbers";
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
                    i = std::stol(tok.substr(0, tok.find('/')));
                } catch (...) {
                    why = "line " + std::to_string(lineNo) + ": bad face index \"" + tok + "\"";
                    return false;
                }
                long n = long(v.size());
                long k = i > 0 ? i - 1 : n + i;  // negative indices count back from the last vertex
                if (i == 0 || k < 0 || k >= n) {
                    why = "line " + std::to_string(lineNo) + ": face index " + tok + " names no vertex";
                    return false;
                }
                face.push_back(int(k));
            }
            if (face.size() >= 3 && !budget.take(0, 3 * (face.size() - 2), why)) return false;
            for (size_t t = 2; t < face.size(); ++t) idx.insert(idx.end(), {face[0], face[t - 1], face[t]});
        }
    }
    return true;
}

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
    uint32_t acc = 0;
    int bits = 0;
    ok = true;
    for (char c : s) {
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

class Gltf {
public:
    Gltf(const json& doc, fs::path dir, std::string_view glbBin, ModelBudget& budget)
        : doc_(doc), dir_(std::move(dir)), glbBin_(glbBin), budget_(budget) {}

    bool read(std::vector<btVector3>& v, std::vector<int>& idx, std::string& why) {
        try {
            const json& meshes = member(doc_, "meshes");
            if (!meshes.is_array()) return fail("\"meshes\" is not an array", why);
            std::vector<int> roots;
            if (doc_.contains("scenes") && doc_["scenes"].is_array() && !doc_["scenes"].empty()) {
                size_t s = doc_.value("scene", 0u);
                if (s >= doc_["scenes"].size()) return fail("\"scene\" names no scene", why);
                for (const json& n : member(doc_["scenes"][s], "nodes")) roots.push_back(n.get<int>());
                for (int r : roots)
                    if (!node(r, btTransform::getIdentity(), 0, v, idx, why)) return false;
            } else {
                // No scene: every mesh as it stands.
                for (size_t m = 0; m < meshes.size(); ++m)
                    if (!mesh(int(m), btTransform::getIdentity(), v, idx, why)) return false;
            }
            return true;
        } catch (const std::exception& e) {
            return fail(std::string("malformed glTF: ") + e.what(), why);
        }
    }

private:
    static bool fail(const std::string& s, std::string& why) {
        why = s;
        return false;
    }

    bool node(int i, const btTransform& parent, int depth, std::vector<btVector3>& v, std::vector<int>& idx, std::string& why) {
        const json& nodes = doc_.at("nodes");
        if (i < 0 || size_t(i) >= nodes.size()) return fail("a node index names no node", why);
        if (depth > budget_.limits().maxNodeDepth) return fail("nodes nest too deep (a cycle?)", why);
        if (!budget_.place(why)) return false;
        const json& n = nodes[size_t(i)];
        // The node's full transform, scale included in the basis (it applies to vertices).
        btTransform world;
        if (n.contains("matrix")) {
            const json& m = n["matrix"];
            if (!m.is_array() || m.size() != 16) return fail("a node matrix needs 16 numbers", why);
            btScalar f[16];
            for (size_t k = 0; k < 16; ++k) f[k] = m[k].get<float>();
            btTransform local;
            local.setFromOpenGLMatrix(f);  // column-major, as glTF stores it
            world = parent * local;
        } else {
            btVector3 t(0, 0, 0), s(1, 1, 1);
            btQuaternion r = btQuaternion::getIdentity();
            if (n.contains("translation")) {
                const json& x = n["translation"];
                t = btVector3(x.at(0).get<float>(), x.at(1).get<float>(), x.at(2).get<float>());
            }
            if (n.contains("rotation")) {
                const json& x = n["rotation"];
                r = btQuaternion(x.at(0).get<float>(), x.at(1).get<float>(), x.at(2).get<float>(), x.at(3).get<float>());
                if (r.length2() < 1e-12f) return fail("a node rotation is not a rotation", why);
                r.normalize();
            }
            if (n.contains("scale")) {
                const json& x = n["scale"];
                s = btVector3(x.at(0).get<float>(), x.at(1).get<float>(), x.at(2).get<float>());
            }
            world = parent * btTransform(btMatrix3x3(r).scaled(s), t);
        }
        if (n.contains("mesh") && !mesh(n["mesh"].get<int>(), world, v, idx, why)) return false;
        for (const json& c : member(n, "children"))
            if (!node(c.get<int>(), world, depth + 1, v, idx, why)) return false;
        return true;
    }

    bool mesh(int m, const btTransform& t, std::vector<btVector3>& v, std::vector<int>& idx, std::string& why) {
        const json& meshes = doc_.at("meshes");
        if (m < 0 || size_t(m) >= meshes.size()) return fail("a mesh index names no mesh", why);
        for (const json& p : meshes[size_t(m)].at("primitives")) {
            if (!budget_.place(why)) return false;
            if (p.value("mode", 4) != 4) continue;  // triangle lists only
            const json& attrs = p.at("attributes");
            if (!attrs.contains("POSITION")) continue;
            // What this placement adds is paid for before anything is made.
            const size_t vertexCount = count(attrs["POSITION"].get<int>());
            const size_t indexCount = p.contains("indices") ? count(p["indices"].get<int>()) : vertexCount;
            if (!budget_.take(vertexCount, indexCount - indexCount % 3, why)) return false;
            std::vector<btVector3> pos;
            if (!positions(attrs["POSITION"].get<int>(), pos, why)) return false;
            int base = int(v.size());
            for (const btVector3& x : pos) v.push_back(t * x);
            std::vector<uint32_t> ind;
            if (p.contains("indices")) {
                if (!indices(p["indices"].get<int>(), ind, why)) return false;
            } else {
                for (uint32_t k = 0; k < pos.size(); ++k) ind.push_back(k);
            }
            for (size_t k = 0; k + 2 < ind.size(); k += 3) {
                if (ind[k] >= pos.size() || ind[k + 1] >= pos.size() || ind[k + 2] >= pos.size())
                    return fail("an index names no vertex", why);
                idx.insert(idx.end(), {base + int(ind[k]), base + int(ind[k + 1]), base + int(ind[k + 2])});
            }
        }
        return true;
    }

    /// An accessor's element count (0 for one that does not exist: reading it then fails).
    size_t count(int a) const {
        const json& acc = member(doc_, "accessors");
        if (!acc.is_array() || a < 0 || size_t(a) >= acc.size()) return 0;
        return acc[size_t(a)].at("count").get<size_t>();
    }

    /// The bytes of an accessor's elements: element k at data + k * stride.
    bool view(int a, size_t elemSize, const char** data, size_t* stride, size_t* count, int* componentType, std::string& why) {
        const json& acc = doc_.at("accessors");
        if (a < 0 || size_t(a) >= acc.size()) return fail("an accessor index names no accessor", why);
        const json& x = acc[size_t(a)];
        *count = x.at("count").get<size_t>();
        *componentType = x.at("componentType").get<int>();
        if (!x.contains("bufferView")) return fail("accessors without buffer views are not supported", why);
        const json& views = doc_.at("bufferViews");
        size_t vi = x["bufferView"].get<size_t>();
        if (vi >= views.size()) return fail("a buffer view index names no view", why);
        const json& bv = views[vi];
        const std::string* buf = nullptr;
        if (!buffer(bv.at("buffer").get<int>(), &buf, why)) return false;
        size_t viewOff = bv.value("byteOffset", size_t(0)), viewLen = bv.at("byteLength").get<size_t>();
        size_t off = x.value("byteOffset", size_t(0));
        *stride = bv.value("byteStride", size_t(0));
        if (*stride == 0) *stride = elemSize;
        if (viewOff > buf->size() || viewLen > buf->size() - viewOff) return fail("a buffer view runs past its buffer", why);
        if (*count > 0 && (off > viewLen || (*count - 1) > (viewLen - off) / *stride ||
                           off + (*count - 1) * *stride + elemSize > viewLen))
            return fail("an accessor runs past its buffer view", why);
        *data = buf->data() + viewOff + off;
        return true;
    }

    bool positions(int a, std::vector<btVector3>& out, std::string& why) {
        const char* data;
        size_t stride, count;
        int type;
        if (!view(a, 12, &data, &stride, &count, &type, why)) return false;
        if (type != 5126 || doc_["accessors"][size_t(a)].value("type", "") != "VEC3")
            return fail("positions must be float VEC3", why);
        out.resize(count);
        for (size_t k = 0; k < count; ++k) {
            float f[3];
            std::memcpy(f, data + k * stride, sizeof f);
            out[k] = btVector3(f[0], f[1], f[2]);
        }
        return true;
    }

    bool indices(int a, std::vector<uint32_t>& out, std::string& why) {
        const auto& acc = doc_.at("accessors");
        if (a < 0 || size_t(a) >= acc.size()) return fail("an accessor index names no accessor", why);
        int type = acc[size_t(a)].at("componentType").get<int>();
        size_t size = type == 5121 ? 1 : type == 5123 ? 2 : type == 5125 ? 4 : 0;
        if (!size) return fail("indices must be unsigned integers", why);
        const char* data;
        size_t stride, count;
        if (!view(a, size, &data, &stride, &count, &type, why)) return false;
        out.resize(count);
        for (size_t k = 0; k < count; ++k) {
            const char* p = data + k * stride;
            if (size == 1) out[k] = uint8_t(*p);
            else if (size == 2) {
                uint16_t x;
                std::memcpy(&x, p, 2);
                out[k] = x;
            } else std::memcpy(&out[k], p, 4);
        }
        return true;
    }

    bool buffer(int b, const std::string** out, std::string& why) {
        if (auto it = buffers_.find(b); it != buffers_.end()) {
            *out = &it->second;
            return true;
        }
        const json& bufs = doc_.at("buffers");
        if (b < 0 || size_t(b) >= bufs.size()) return fail("a buffer index names no buffer", why);
        const json& x = bufs[size_t(b)];
        std::string data;
        if (!x.contains("uri")) {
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
                if (uri.find(':') != std::string::npos || rel.is_absolute() ||
                    std::any_of(rel.begin(), rel.end(), [](const fs::path& part) { return part == ".."; }))
                    return fail("buffer \"" + uri + "\" is outside the model's folder", why);
                std::error_code ec;
                fs::path full = fs::weakly_canonical(dir_ / rel, ec);
                fs::path base = fs::weakly_canonical(dir_, ec);
                auto mis = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
                if (ec || mis.first != base.end()) return fail("buffer \"" + uri + "\" is outside the model's folder", why);
                if (!readFile(full, data, budget_.limits().maxFileBytes, why)) return false;
            }
        }
        size_t want = x.value("byteLength", size_t(0));
        if (data.size() < want) return fail("a buffer is shorter than its byteLength", why);
        *out = &(buffers_[b] = std::move(data));
        return true;
    }

    const json& doc_;
    fs::path dir_;
    std::string_view glbBin_;
    ModelBudget& budget_;
    std::map<int, std::string> buffers_;
};

bool readGltf(std::string_view bytes, const fs::path& dir, std::vector<btVector3>& v, std::vector<int>& idx,
              ModelBudget& budget, std::string& why) {
    std::string_view jsonText, bin;
    if (!gltfJsonText(bytes, jsonText, bin, why)) return false;
    const int maxDepth = budget.limits().maxJsonDepth;
    if (jsonNestingDepth(jsonText) > maxDepth) {
        why = "its JSON nests deeper than " + std::to_string(maxDepth) + " levels";
        return false;
    }
    json doc = json::parse(jsonText, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        why = "not valid glTF JSON";
        return false;
    }
    Gltf g(doc, dir, bin, budget);
    return g.read(v, idx, why);
}

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool knownFormat(const std::string& ext, std::string& why) {
    if (ext == ".obj" || ext == ".gltf" || ext == ".glb") return true;
    why = "unknown model format \"" + ext + "\" (OBJ, glTF and GLB are read)";
    return false;
}

bool readBytes(std::string_view bytes, std::string_view extension, const fs::path& dir, std::vector<btVector3>& vertices,
               std::vector<int>& indices, std::string& why, const ModelLimits& limits) {
    const std::string ext = lowered(extension);
    if (!knownFormat(ext, why)) return false;
    if (bytes.size() > limits.maxFileBytes) {
        why = "it is larger than " + std::to_string(limits.maxFileBytes >> 20) + " MiB";
        return false;
    }
    ModelBudget budget(limits);
    if (ext == ".obj") return readObj(bytes, vertices, indices, budget, why);
    return readGltf(bytes, dir, vertices, indices, budget, why);
}

bool readPath(const fs::path& p, std::vector<btVector3>& vertices, std::vector<int>& indices, std::string& why,
              const ModelLimits& limits) {
    // The format first: a file of another kind is not read at all.
    if (!knownFormat(lowered(p.extension().string()), why)) return false;
    std::string bytes;
    if (!readFile(p, bytes, limits.maxFileBytes, why)) return false;
    return readBytes(bytes, p.extension().string(), p.parent_path(), vertices, indices, why, limits);
}

void toPublic(const std::vector<btVector3>& v, const std::vector<int>& idx, std::vector<Vec3>& vertices,
              std::vector<uint32_t>& indices) {
    vertices.reserve(vertices.size() + v.size());
    for (const btVector3& x : v) vertices.push_back(vec(x));
    indices.insert(indices.end(), idx.begin(), idx.end());
}

}  // namespace

bool readModel(const std::string& file, std::vector<btVector3>& vertices, std::vector<int>& indices, std::string& why) {
    return readPath(file, vertices, indices, why, ModelLimits{});
}

}  // namespace sendero::host::physics

namespace sendero::host {

bool readModelBytes(std::string_view bytes, std::string_view extension, const std::filesystem::path& dir,
                    std::vector<Vec3>& vertices, std::vector<uint32_t>& indices, std::string& why,
                    const ModelLimits& limits) {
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
    if (!physics::readPath(file, v, idx, why, limits)) return false;
    physics::toPublic(v, idx, vertices, indices);
    return true;
}

}  // namespace sendero::host
