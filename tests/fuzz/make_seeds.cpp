// Writes the fuzz targets' starting corpora and the scene dictionary from the shipped
// content, the scene fixtures and a few files made here for what those lack (models,
// audio encodings, progress stores), so no corpus is kept in the repository.
//   sendero_fuzz_seeds <source dir> <out dir>
#include "app/types.h"
#include "common/registry.h"
#include "host/store/sqlite_store.h"

#include <sndfile.h>
#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using namespace sendero;

namespace {

// The output root, set once in main before any of the writers below run; they all build their
// paths from it.
fs::path out;

// Makes the target's folder on demand, which is harmless when it exists. The name must be a plain
// file name, since no folder below the target's is made. The exception ends the run through main's
// handler.
void write(const std::string& target, const std::string& name, std::string_view bytes) {
    fs::create_directories(out / target);
    std::ofstream f(out / target / name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + (out / target / name).string());
}

// Streams the whole file in binary, so line endings and null bytes survive. A file that cannot be
// opened gives an empty string, not an error.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// Copies matching files under dir, named by their path relative to the source so
/// fixtures of the same name stay apart.
void copyAll(const fs::path& src, const fs::path& dir, const std::string& target, std::initializer_list<const char*> exts) {
    // A scene fixture need not have every content folder, and the directory iterator would throw
    // on a missing one.
    if (!fs::exists(dir)) return;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        const std::string ext = e.path().extension().string();
        bool wanted = false;
        for (const char* x : exts) wanted = wanted || ext == x;
        if (!wanted) continue;
        // Flattened because write makes only the target's folder: content/sounds/step1.wav becomes
        // content_sounds_step1.wav.
        std::string name = fs::relative(e.path(), src).string();
        for (char& c : name)
            if (c == '/' || c == ' ') c = '_';
        write(target, name, slurp(e.path()));
    }
}

// Takes the same subfolder from the shipped content and from each fixture under tests/scenes.
// Passing src unchanged keeps the fixture's folder in the seed's name. A missing tests/scenes
// throws and ends the run.
void copyFixtures(const fs::path& src, const std::string& target, const std::string& sub,
                  std::initializer_list<const char*> exts) {
    copyAll(src, src / "content" / sub, target, exts);
    for (const auto& d : fs::directory_iterator(src / "tests" / "scenes"))
        if (d.is_directory()) copyAll(src, d.path() / "content" / sub, target, exts);
}

void scenes(const fs::path& src) {
    copyFixtures(src, "scene_check", "scenes", {".json"});
    // What the shipped scenes do not use: templates (the scene's own and the shared
    // one), clip arrays, component references, comments.
    write("scene_check", "made_templates.json", R"(// spawned copies
{"format": 1,
 "settings": {"gravity": [0, -9.81, 0], "fixedTimestep": 0.02, "fog": {"enabled": true, "color": [0.5, 0.5, 0.5, 1], "density": 0.01}},
 "objects": [
  {"name": "Gun", "tag": "Player", "layer": 3, "position": [0, 1, 0], "rotation": [0, 90, 0], "scale": [1, 1, 1],
   "components": [{"type": "Dispara", "bullet": {"template": "Bolt"}, "fireRate": 0.5},
                  {"type": "SpawnerTorreta", "Enemy": {"template": "Shared"}},
                  {"type": "BoxCollider", "center": [0, 0, 0], "size": [1, 2, 1], "isTrigger": true}],
   "children": [{"name": "Muzzle", "active": false, "components": [{"type": "SphereCollider", "radius": 0.1}]}]}
 ],
 "templates": {"Bolt": {"name": "Bolt", "components": [{"type": "Bullet", "speed": 20}, {"type": "RigidBody", "mass": 0.1}]}}
})");
    // The clip lists cover two entries, one entry, none and a null entry, and the object reference
    // names another object of the same file.
    write("scene_check", "made_clips.json", R"({"objects": [
  {"name": "Feet", "components": [
    {"type": "FootStep", "SonidoMetal": [{"clip": "sounds/step1.wav"}, {"clip": "sounds/step2.wav"}],
     "SonidoMadera": [{"clip": "sounds/chime.ogg"}], "SonidoConcreto": [], "SonidoTerreno": [null]},
    {"type": "CharacterCapsule", "height": 1.8, "radius": 0.3}]},
  {"name": "Target", "components": [{"type": "ActivatorObject", "objectToActivate": {"object": "Feet"}}]},
  {"name": "Wire", "components": [{"type": "BoxCollider", "enabled": false}]}
]})");
}

void scripts(const fs::path& src) {
    write("input_script", "autoplay.json", slurp(src / "content" / "autoplay.json"));
    // Each fixture calls its script input.json, so the seed takes the fixture folder's name;
    // otherwise each one would overwrite the last. Fixtures without a script are passed over.
    for (const auto& d : fs::directory_iterator(src / "tests" / "scenes"))
        if (fs::exists(d.path() / "input.json"))
            write("input_script", d.path().filename().string() + ".json", slurp(d.path() / "input.json"));
    // The events stay within frames 0 to 7 because the input script target applies no frame after
    // 256; a later event would be parsed but not applied.
    write("input_script", "made_every_event.json", R"(/* one of each kind */ {"hmd": "Go", "events": [
  {"frame": 0, "pose": {"device": "head", "position": [0, 1.7, 0], "rotation": [0, 90, 0]}},
  {"frame": 0, "vr": {"controller": "right", "button": "PrimaryIndexTrigger", "down": true}},
  {"frame": 1, "vrAxis": {"controller": "left", "axis": "PrimaryThumbstick", "value": [0.5, -1]}},
  {"frame": 1, "vrAxis": {"controller": "right", "axis": "PrimaryHandTrigger", "value": 0.25}},
  {"frame": 2, "key": {"name": "w", "down": true}}, {"frame": 2, "axis": {"name": "Horizontal", "value": -1}},
  {"frame": 3, "button": {"name": "Fire1", "down": false}},
  {"frame": 3, "pointer": {"button": 0, "down": true, "position": [100, 200]}},
  {"frame": 4, "activeController": "left"},
  {"frame": 5, "call": {"object": "Menu", "component": "Savegame", "method": "SaveGame", "args": [1, "a", true]}},
  {"frame": 6, "timeScale": 0.5}, {"frame": 7, "quit": true}]})");
}

// Copies memory in the host's byte order. glTF buffers and GLB headers are little-endian, so the
// models below rely on a little-endian machine.
std::string bytesOf(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

void models() {
    // The faces use each way of writing a corner: with texture and normal, with normal only,
    // relative, and bare. Relative indices count back from the newest of the eight vertices, so -8
    // -7 -3 -4 means 1 2 6 5. Quads and a triangle are mixed so that the reader has to split
    // faces.
    write("model_obj", "cube.obj", R"(# a unit cube
o cube
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 0 0 1
v 1 0 1
v 1 1 1
v 0 1 1
vt 0 0
vn 0 0 -1
g sides
f 1/1/1 2/1/1 3/1/1 4/1/1
f 5//1 8//1 7//1 6//1
f -8 -7 -3 -4
f 2 3 7
s off
)");
    const float pos[12] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1};
    const uint16_t ind[6] = {0, 1, 2, 1, 3, 2};
    // Four points of 12 bytes fill bytes 0 to 47 and six two-byte indices fill 48 to 59. The
    // offsets, counts and the length of 60 written in the JSON below must change together with
    // these arrays.
    std::string bin = bytesOf(pos, sizeof pos) + bytesOf(ind, sizeof ind);
    auto base64 = [](const std::string& s) {
        static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string o;
        size_t i = 0;
        // Whole groups of three bytes become four characters of six bits each. Comparing i + 2
        // with the size, rather than i with the size less 2, avoids unsigned wraparound on short
        // input. The 60 bytes here make 20 groups, so 80 characters and no padding.
        for (; i + 2 < s.size(); i += 3) {
            uint32_t x = uint32_t(uint8_t(s[i])) << 16 | uint32_t(uint8_t(s[i + 1])) << 8 | uint8_t(s[i + 2]);
            for (int b = 18; b >= 0; b -= 6) o += k[(x >> b) & 63];
        }
        // One byte left over gives two characters and two equals signs; two bytes give three
        // characters and one equals sign.
        if (i < s.size()) {
            uint32_t x = uint32_t(uint8_t(s[i])) << 16 | (i + 1 < s.size() ? uint32_t(uint8_t(s[i + 1])) << 8 : 0);
            o += k[(x >> 18) & 63];
            o += k[(x >> 12) & 63];
            o += i + 1 < s.size() ? k[(x >> 6) & 63] : '=';
            o += '=';
        }
        return o;
    };
    // Builds the document round one complete JSON buffer object, so the embedded and binary seeds
    // differ only in where their bytes live. The parent node has a matrix and its child has
    // separate translation, rotation and scale, so both forms of transform are read.
    auto gltf = [&](const std::string& buffer) {
        return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
 "nodes": [{"children": [1], "matrix": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]},
           {"mesh": 0, "translation": [0, 1, 0], "rotation": [0, 0, 0, 1], "scale": [2, 2, 2]}],
 "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "mode": 4}]}],
 "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3"},
               {"bufferView": 1, "componentType": 5123, "count": 6, "type": "SCALAR"}],
 "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48, "byteStride": 12},
                 {"buffer": 0, "byteOffset": 48, "byteLength": 12}],
 "buffers": [)" + buffer + "]}";
    };
    write("model_gltf", "embedded.gltf",
          gltf(R"({"byteLength": 60, "uri": "data:application/octet-stream;base64,)" + base64(bin) + "\"}"));
    // tri.bin is the buffer the fuzz target keeps beside its model: 3 points, 4 indices.
    write("model_gltf", "side_by_side.gltf",
          R"({"asset": {"version": "2.0"}, "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
 "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
               {"bufferView": 1, "componentType": 5125, "count": 1, "type": "SCALAR"},
               {"bufferView": 1, "byteOffset": 0, "componentType": 5121, "count": 3, "type": "SCALAR"}],
 "bufferViews": [{"buffer": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 8}],
 "buffers": [{"byteLength": 44, "uri": "tri.bin"}]})");
    // Without a uri the buffer means the GLB's own binary chunk. GLB chunks must end on a
    // four-byte boundary, so the JSON is padded with spaces, which a parser ignores; the 60 binary
    // bytes need no padding.
    std::string json = gltf(R"({"byteLength": 60})");
    while (json.size() % 4) json += ' ';
    auto u32 = [](uint32_t x) { return bytesOf(&x, 4); };
    // A 12-byte header, then two chunks, each with an 8-byte header of length and type before its
    // data. The total in the header counts all of it: the padded JSON's size plus 88. It must be
    // computed after the padding.
    std::string glb = "glTF" + u32(2) + u32(uint32_t(12 + 8 + json.size() + 8 + bin.size())) + u32(uint32_t(json.size())) +
                      u32(0x4E4F534Au) + json + u32(uint32_t(bin.size())) + u32(0x004E4942u) + bin;
    write("model_gltf", "binary.glb", glb);
}

// Encodes a short tone with libsndfile. The audio_clip folder must exist already, because sf_open
// does not create folders.
void sound(const std::string& name, int format, int channels, int rate, int frames, const char* title = nullptr) {
    const fs::path p = out / "audio_clip" / name;
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    // With no handle to ask, a null argument makes libsndfile report the error of the failed open.
    if (!f) throw std::runtime_error("cannot encode " + name + ": " + sf_strerror(nullptr));
    if (title) sf_set_string(f, SF_STR_TITLE, title);  // metadata chunks, which the decoder must skip
    std::vector<float> s(size_t(frames) * size_t(channels));
    // The samples are interleaved and the sine runs over the whole array, so in stereo the two
    // channels take alternate points of it. Half amplitude keeps the integer formats from
    // clipping.
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.5f * std::sin(float(i) * 0.05f);
    // This call counts frames, not samples: 64 stereo frames read 128 floats, which is the size of
    // the array.
    sf_writef_float(f, s.data(), frames);
    sf_close(f);
}

void clips(const fs::path& src) {
    copyFixtures(src, "audio_clip", "sounds", {".wav", ".ogg"});
    // Needed even when no fixture matched, since sound writes through libsndfile and not through
    // write.
    fs::create_directories(out / "audio_clip");
    sound("u8_mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8000, 64);
    sound("s24_stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 44100, 64);
    sound("float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 22050, 64);
    sound("adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 11025, 256);
    sound("extensible.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 3, 48000, 32);
    sound("rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 1, 16000, 32);
    sound("rifx.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, 2, 8000, 33);
    // 35 mono samples of one byte make an odd data chunk, which RIFF follows with a padding byte
    // that a reader has to step over.
    sound("titled.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8000, 35, "a title of odd length");
    sound("ms_adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 2, 22050, 300);
    sound("vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 512);
}

void sql(const fs::path& file, const char* script) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK || sqlite3_exec(db, script, nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it is copied before the close. SQLite usually
        // hands back a connection even when opening fails, and that one must be closed too; it is
        // null only when memory ran out.
        std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot make " + file.string() + ": " + why);
    }
    sqlite3_close(db);
}

void stores() {
    const fs::path dir = out / "store_open";
    fs::create_directories(dir);
    {
        // The block destroys the store before its side files are removed below.
        auto s = host::SqliteStore::open(dir / "game.db", nullptr);
        s->setInt("level", 3);
        s->setInt("checkpoint.Green1", 1);
        // The lowest 32-bit value under an empty key. It is written as a subtraction because
        // 2147483648 does not fit an int before the minus sign is applied.
        s->setInt("", -2147483647 - 1);
        s->flush();
    }
    // The store target writes its input as a single file, so a seed has to stand without side
    // files. Removing one that is not there is no error.
    fs::remove(dir / "game.db-wal");
    fs::remove(dir / "game.db-shm");
    // SQLite takes a file of no bytes as a new, empty database.
    write("store_open", "empty.db", "");
    // Made through SQLite directly, so it keeps the default rollback journal. The second value is
    // the largest a 32-bit int holds.
    sql(dir / "rollback_journal.db",
        "CREATE TABLE progress(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);"
        "INSERT INTO progress VALUES('a', 1), ('b', 2147483647);");
    // A valid database that has no progress table at all.
    sql(dir / "foreign.db", "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes(body) VALUES('x');");
    // The table has the expected name but no key constraint, and its value is a fraction.
    sql(dir / "wrong_columns.db", "CREATE TABLE progress(key TEXT, value REAL); INSERT INTO progress VALUES('a', 1.5);");
    // 4294967296 is 2 to the 32nd: it fits SQLite's 64-bit integer but not an int, and cut to 32
    // bits it would read as 0.
    sql(dir / "wide_value.db",
        "CREATE TABLE progress(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);"
        "INSERT INTO progress VALUES('a', 4294967296);");
}

/// The scene dictionary: JSON tokens, the format's keys, then every class, field,
/// operation and enumeration value name the registry knows.
void sceneDictionary(const fs::path& src) {
    std::ostringstream d;
    // The words follow directly, so json.dict has to end with a newline or its last line would run
    // into the first word.
    d << slurp(src / "tests" / "fuzz" / "dicts" / "json.dict");
    // A set, because registry names may repeat each other or the format's keys; its sorted order
    // also keeps the output the same from run to run.
    std::set<std::string> words = {"format", "settings", "gravity", "fixedTimestep", "fog", "enabled", "color",
                                   "density", "ambient", "navigation", "agentRadius", "agentHeight", "maxClimb",
                                   "maxSlope", "objects", "name", "tag", "layer", "active", "position", "rotation",
                                   "scale", "components", "children", "templates", "type", "object", "component",
                                   "template", "clip", "Shared", "Second", "Anchor", "sounds/beep.wav",
                                   "sounds/chime.ogg", "sounds/missing.wav", "../outside.json", "Untagged"};
    Registry r;
    // Uses the same registration as the scene check target, so a newly registered class reaches
    // the dictionary without an edit here.
    app::registerAll(r);
    for (const auto& c : r.all()) {
        words.insert(c->name);
        for (const auto& f : c->fields) {
            words.insert(f.name);
            // Null for a field that is not an enumeration.
            if (f.enumDesc)
                for (const auto& [n, v] : f.enumDesc->values) words.insert(n);
        }
        for (const auto& o : c->ops) words.insert(o.name);
    }
    for (const std::string& w : words) {
        // Each entry is a whole JSON string, its quotes escaped inside the dictionary's own: fog
        // is written as "\"fog\"". The fuzzer then inserts the word with its quotes on.
        d << "\"\\\"";
        for (char c : w) {
            // A bare quote would end the entry early and a bare backslash would start an escape.
            if (c == '"' || c == '\\') d << '\\';
            d << c;
        }
        d << "\\\"\"\n";
    }
    fs::create_directories(out / "dicts");
    // The temporary stream is flushed and closed at the end of this statement.
    std::ofstream(out / "dicts" / "scene_check.dict") << d.str();
}

}  // namespace

int main(int argc, char** argv) {
    // Wrong usage exits with 2 and a failed step with 1, so a build script can tell them apart.
    if (argc != 3) {
        std::cerr << "usage: sendero_fuzz_seeds <source dir> <out dir>\n";
        return 2;
    }
    const fs::path src = argv[1];
    out = argv[2];
    // Each step writes to its own folders, so their order is free. The first exception, including
    // one from the filesystem library, skips the remaining steps and leaves what was already
    // written.
    try {
        scenes(src);
        scripts(src);
        models();
        clips(src);
        stores();
        sceneDictionary(src);
    } catch (const std::exception& e) {
        std::cerr << "sendero_fuzz_seeds: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
