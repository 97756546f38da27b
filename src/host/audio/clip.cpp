#include "host/audio/clip.h"

#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <climits>
#include <bit>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>

namespace sendero::host::audio {

namespace fs = std::filesystem;

namespace {

/// The library's message as a clause: "File contains data in an unknown format." -> "file contains ...".
std::string clause(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '.' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
    if (s.size() > 1 && std::isupper(static_cast<unsigned char>(s[0])) && std::islower(static_cast<unsigned char>(s[1])))
        s[0] = char(std::tolower(static_cast<unsigned char>(s[0])));
    return s.empty() ? "unreadable" : s;
}

/// A read position in a clip's bytes, for the decoders' callbacks: pieces read one after
/// the other (a header of our own making, a stretch of the file, a pad byte).
struct Cursor {
    std::array<std::string_view, 3> pieces;
    size_t at = 0;

    size_t size() const { return pieces[0].size() + pieces[1].size() + pieces[2].size(); }
    size_t read(void* out, size_t n) {
        auto* dst = static_cast<char*>(out);
        size_t done = 0, start = 0;
        for (std::string_view piece : pieces) {
            if (done < n && at < start + piece.size()) {
                const size_t k = std::min(n - done, start + piece.size() - at);
                std::memcpy(dst + done, piece.data() + (at - start), k);
                done += k;
                at += k;
            }
            start += piece.size();
        }
        return done;
    }
    /// As on a file, the position may go past the end, where reads find nothing; false
    /// before the start.
    bool seek(long long offset, int whence) {
        const long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (long long)at : (long long)size();
        if (offset > LLONG_MAX - base || base + offset < 0) return false;
        at = size_t(base + offset);
        return true;
    }
};

/// Checks the stream's shape against the limits; empty when it may be read.
std::string refusal(int channels, long rate, const ClipLimits& limits) {
    if (channels < 1 || channels > limits.maxChannels)
        return "has " + std::to_string(channels) + " channels (at most " + std::to_string(limits.maxChannels) +
               " are read)";
    if (rate < limits.minSampleRate || rate > limits.maxSampleRate)
        return "has a sample rate of " + std::to_string(rate) + " Hz (" + std::to_string(limits.minSampleRate) + " to " +
               std::to_string(limits.maxSampleRate) + " Hz are read)";
    return {};
}

std::string tooLong(size_t maxFrames) { return "is too long (more than " + std::to_string(maxFrames) + " sample frames)"; }

// ---- Ogg Vorbis, through vorbisfile. The stream is read front to back as if it could not
// seek: the seeking open looks for further chained streams all over the file, which costs
// time on hostile bytes and leaks when one of their headers is damaged; every link is
// still decoded in order, and its shape checked, as it comes.

size_t oggRead(void* out, size_t size, size_t n, void* c) {
    return size ? static_cast<Cursor*>(c)->read(out, size * n) / size : 0;
}

/// Whether the first Ogg page starts a Vorbis stream, whatever follows it.
bool startsVorbis(std::string_view bytes) {
    if (bytes.size() < 27) return false;
    const size_t packet = 27 + size_t(static_cast<unsigned char>(bytes[26]));
    return bytes.size() >= packet + 7 && bytes.substr(packet, 7) == std::string_view("\x01vorbis", 7);
}

std::string vorbisError(int rc, std::string_view bytes) {
    if (rc == OV_ENOTVORBIS && startsVorbis(bytes)) rc = OV_EBADHEADER;  // its headers stop short
    switch (rc) {
    case OV_ENOTVORBIS: return "an Ogg file without Vorbis audio; only Ogg Vorbis is read";
    case OV_EVERSION: return "a Vorbis version that is not supported";
    case OV_EBADHEADER: return "its Vorbis headers are damaged or cut short";
    case OV_EREAD: return "a read failed";
    default: return "its Ogg stream is damaged (error " + std::to_string(rc) + ")";
    }
}

std::shared_ptr<AudioClip> decodeVorbis(std::string_view bytes, std::string& why, const ClipLimits& limits) {
    Cursor cursor{{bytes}};
    OggVorbis_File vf;
    const ov_callbacks callbacks{oggRead, nullptr, nullptr, nullptr};
    if (int rc = ov_open_callbacks(&cursor, &vf, nullptr, 0, callbacks); rc < 0) {
        // A failed open has released what it took.
        why = "cannot be decoded as WAV or OGG (" + vorbisError(rc, bytes) + ")";
        return nullptr;
    }
    struct Clear {
        OggVorbis_File* f;
        ~Clear() { ov_clear(f); }
    } clear{&vf};

    const vorbis_info* info = ov_info(&vf, -1);
    if (!info) {
        why = "cannot be decoded as WAV or OGG (its Vorbis headers are damaged or cut short)";
        return nullptr;
    }
    if (why = refusal(info->channels, info->rate, limits); !why.empty()) return nullptr;
    const size_t ch = size_t(info->channels);
    const size_t maxFrames = limits.maxSamples / ch;

    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = int(info->rate);
    clip->channels = info->channels;
    std::vector<int16_t> buf(4096 * ch);
    const int bigEndian = std::endian::native == std::endian::big ? 1 : 0;
    // Every gap needs a page of its own, so more gaps than pages could fit is a decoder
    // that no longer moves on.
    const size_t maxHoles = bytes.size() / 27 + 1;
    size_t holes = 0;
    for (;;) {
        int section = 0;
        const long got = ov_read(&vf, reinterpret_cast<char*>(buf.data()), int(buf.size() * 2), bigEndian, 2, 1, &section);
        if (got == 0) break;
        if (got == OV_HOLE && ++holes <= maxHoles) continue;  // a gap in the stream: what follows still plays
        if (got < 0) {
            why = "cannot be decoded (" + vorbisError(int(got), bytes) + ")";
            return nullptr;
        }
        const vorbis_info* now = ov_info(&vf, -1);
        if (!now || now->channels != clip->channels || now->rate != clip->sampleRate) {
            why = "changes its channel count or sample rate midway";
            return nullptr;
        }
        const size_t samples = size_t(got) / 2;
        if ((clip->samples.size() + samples) / ch > maxFrames) {
            why = tooLong(maxFrames);
            return nullptr;
        }
        clip->samples.insert(clip->samples.end(), buf.begin(), buf.begin() + std::ptrdiff_t(samples));
    }
    clip->samples.resize(clip->samples.size() - clip->samples.size() % ch);
    return clip;
}

// ---- WAV, through the sound-file library's virtual I/O. The library is shown only what
// the game plays: a RIFF header of our own making with the file's format and fact chunks,
// then the file's sample bytes. Its parsers of metadata chunks (lists, cues, loops and
// the like) never see hostile bytes; some of them loop forever on crafted sizes.

/// The parts of a WAV, RIFX or RF64 file the samples need.
struct WavParts {
    bool bigEndian = false;
    std::string_view format, fact, samples;
};

bool isChunkId(std::string_view id) {
    return id.size() == 4 && std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

/// Empty when the file is a WAV the sample decoder may be shown; otherwise what is wrong.
std::string wavParts(std::string_view bytes, WavParts& out) {
    const std::string_view magic = bytes.substr(0, 4);
    if (bytes.size() < 12 || (magic != "RIFF" && magic != "RIFX" && magic != "RF64") || bytes.substr(8, 4) != "WAVE")
        return "file contains data in an unknown format";
    out.bigEndian = magic == "RIFX";
    auto u32 = [&](size_t at) {
        uint32_t x = 0;
        for (int k = 0; k < 4; ++k) {
            const uint32_t b = static_cast<unsigned char>(bytes[at + size_t(k)]);
            x |= out.bigEndian ? b << (24 - 8 * k) : b << (8 * k);
        }
        return x;
    };
    auto u64 = [&](size_t at) { return uint64_t(u32(at)) | uint64_t(u32(at + 4)) << 32; };  // RF64 is little-endian
    uint64_t ds64Data = 0;
    bool haveData = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string_view id = bytes.substr(at, 4);
        const uint64_t len = u32(at + 4);
        const size_t body = at + 8, left = bytes.size() - body;
        if (id == "data") {
            const uint64_t declared = magic == "RF64" && len == 0xFFFFFFFFu ? ds64Data : len;
            out.samples = bytes.substr(body, size_t(std::min<uint64_t>(declared, left)));  // a cut file keeps what is there
            haveData = true;
            if (!out.format.empty() || declared > left) break;
        } else if (len > left) {
            break;  // a chunk cut short: what came before it may still be enough
        } else if (id == "fmt " && out.format.empty()) {
            if (len < 14) return "its format chunk is too short";
            out.format = bytes.substr(body, size_t(len));
        } else if (id == "fact" && out.fact.empty()) {
            out.fact = bytes.substr(body, size_t(len));
        } else if (id == "ds64" && magic == "RF64" && len >= 28) {
            ds64Data = u64(body + 8);
        }
        at = body + size_t(len);
        // Chunks of odd length are padded, but some writers leave the pad out.
        if ((len & 1) && !(at + 5 <= bytes.size() && !isChunkId(bytes.substr(at + 1, 4)) && isChunkId(bytes.substr(at, 4))))
            ++at;
    }
    if (out.format.empty()) return "it has no format chunk";
    if (!haveData) return "it has no data chunk";
    return {};
}

/// The RIFF (or RIFX) header the sample decoder reads: format, fact, and the data chunk's
/// own header, its bytes following.
std::string wavHead(const WavParts& parts) {
    auto u32 = [&](uint64_t v) {
        const uint32_t x = uint32_t(std::min<uint64_t>(v, 0xFFFFFFFFu));
        std::string s(4, '\0');
        for (int k = 0; k < 4; ++k) s[size_t(k)] = char(parts.bigEndian ? x >> (24 - 8 * k) : x >> (8 * k));
        return s;
    };
    std::string head = parts.bigEndian ? "RIFX" : "RIFF";
    head += u32(0) + "WAVE";  // the size is known once the rest is
    auto chunk = [&](const char* id, std::string_view body) {
        head += id + u32(body.size());
        head += body;
        if (body.size() & 1) head.push_back('\0');
    };
    chunk("fmt ", parts.format);
    // The fact chunk holds one count of four bytes; the library misreads a shorter one as
    // the start of the next chunk and loops on it for minutes.
    if (parts.fact.size() >= 4) chunk("fact", parts.fact.substr(0, 4));
    head += "data" + u32(parts.samples.size());
    const size_t padded = parts.samples.size() + parts.samples.size() % 2;
    head.replace(4, 4, u32(head.size() - 8 + padded));
    return head;
}

sf_count_t sfLength(void* c) { return sf_count_t(static_cast<Cursor*>(c)->size()); }
sf_count_t sfSeek(sf_count_t offset, int whence, void* c) {
    auto* cur = static_cast<Cursor*>(c);
    return cur->seek(offset, whence) ? sf_count_t(cur->at) : -1;
}
sf_count_t sfRead(void* out, sf_count_t n, void* c) { return sf_count_t(static_cast<Cursor*>(c)->read(out, size_t(n))); }
sf_count_t sfWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t sfTell(void* c) { return sf_count_t(static_cast<Cursor*>(c)->at); }

struct Closer {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

std::shared_ptr<AudioClip> decodeWav(std::string_view bytes, std::string& why, const ClipLimits& limits) {
    WavParts parts;
    if (std::string wrong = wavParts(bytes, parts); !wrong.empty()) {
        why = "cannot be decoded as WAV or OGG (" + wrong + ")";
        return nullptr;
    }
    // The format's shape is refused before the library reads it: some shapes keep it
    // busy for minutes before it gives up (tens of thousands of channels, for one).
    {
        auto at = [&](size_t i) { return uint32_t(static_cast<unsigned char>(parts.format[i])); };
        const uint32_t channels = parts.bigEndian ? at(2) << 8 | at(3) : at(2) | at(3) << 8;
        const uint32_t rate = parts.bigEndian ? at(4) << 24 | at(5) << 16 | at(6) << 8 | at(7)
                                              : at(4) | at(5) << 8 | at(6) << 16 | at(7) << 24;
        if (why = refusal(int(channels), long(rate), limits); !why.empty()) return nullptr;
    }
    const std::string head = wavHead(parts);
    // The data chunk is padded to an even length, as the library skips it: a seek that
    // fell short would have it read the samples as chunks.
    Cursor cursor{{head, parts.samples, parts.samples.size() % 2 ? std::string_view("\0", 1) : std::string_view()}};
    SF_VIRTUAL_IO io{sfLength, sfSeek, sfRead, sfWrite, sfTell};
    SF_INFO info{};
    std::unique_ptr<SNDFILE, Closer> f(sf_open_virtual(&io, SFM_READ, &info, &cursor));
    if (!f) {
        why = "cannot be decoded as WAV or OGG (" + clause(sf_strerror(nullptr)) + ")";
        return nullptr;
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    // The game ships WAV and OGG; other formats the library happens to read are not
    // promised anywhere else, so content must not come to rely on them.
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) {
        why = "is neither WAV nor OGG";
        return nullptr;
    }
    if (why = refusal(info.channels, info.samplerate, limits); !why.empty()) return nullptr;
    const size_t ch = size_t(info.channels);
    const size_t maxFrames = limits.maxSamples / ch;
    if (info.frames > 0 && uint64_t(info.frames) > maxFrames) {
        why = tooLong(maxFrames);
        return nullptr;
    }
    // Floating-point data is scaled to the full 16-bit range instead of clipping at +-1 LSB.
    sf_command(f.get(), SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);

    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = info.samplerate;
    clip->channels = info.channels;
    if (info.frames > 0) clip->samples.reserve(size_t(info.frames) * ch);
    constexpr sf_count_t kChunk = 4096;
    std::vector<int16_t> buf(size_t(kChunk) * ch);
    for (;;) {
        sf_count_t got = sf_readf_short(f.get(), buf.data(), kChunk);
        if (got <= 0) break;
        if (clip->frames() + size_t(got) > maxFrames) {
            why = tooLong(maxFrames);
            return nullptr;
        }
        clip->samples.insert(clip->samples.end(), buf.begin(), buf.begin() + got * sf_count_t(ch));
    }
    if (sf_error(f.get()) != SF_ERR_NO_ERROR) {
        why = "cannot be decoded (" + clause(sf_strerror(f.get())) + ")";
        return nullptr;
    }
    return clip;
}

}  // namespace

std::shared_ptr<const AudioClip> decodeClipBytes(std::string_view bytes, std::string& why, const ClipLimits& limits) {
    std::shared_ptr<AudioClip> clip =
        bytes.substr(0, 4) == "OggS" ? decodeVorbis(bytes, why, limits) : decodeWav(bytes, why, limits);
    if (!clip) return nullptr;
    if (clip->samples.empty()) {
        why = "holds no samples";
        return nullptr;
    }
    clip->samples.shrink_to_fit();
    return clip;
}

std::shared_ptr<const AudioClip> decodeClip(const fs::path& file, std::string& why, const ClipLimits& limits) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(file, ec);
    if (ec) {
        why = "cannot be read (" + ec.message() + ")";
        return nullptr;
    }
    // Compressed or not, a file larger than its PCM could be is not worth reading.
    const uintmax_t maxBytes = uintmax_t(limits.maxSamples) * 4 + (1u << 20);
    if (size > maxBytes) {
        why = "is larger than " + std::to_string(maxBytes >> 20) + " MiB";
        return nullptr;
    }
    std::string bytes(size_t(size), '\0');
    std::ifstream in(file, std::ios::binary);
    if (!in.read(bytes.data(), std::streamsize(bytes.size()))) {
        why = "cannot be read";
        return nullptr;
    }
    return decodeClipBytes(bytes, why, limits);
}

std::shared_ptr<const AudioClip> sharedClip(const fs::path& file, std::string& why) {
    struct Entry {
        std::weak_ptr<const AudioClip> clip;
        std::string failure;  ///< why the file cannot be decoded: not tried again until it changes
        uintmax_t size = 0;
        fs::file_time_type time;
    };
    static std::mutex mutex;
    static std::map<std::string, Entry> cache;

    std::error_code ec;
    fs::path key = fs::weakly_canonical(file, ec);
    if (ec) key = file;
    const uintmax_t size = fs::file_size(key, ec);
    const fs::file_time_type time = ec ? fs::file_time_type{} : fs::last_write_time(key, ec);

    std::lock_guard lock(mutex);
    auto it = cache.find(key.string());
    if (it != cache.end() && it->second.size == size && it->second.time == time) {
        if (!it->second.failure.empty()) {
            why = it->second.failure;
            return nullptr;
        }
        if (auto c = it->second.clip.lock()) return c;
    }
    auto c = decodeClip(key, why);
    // Entries of clips nobody holds any more go as new ones come; failures stay, a line each.
    for (auto e = cache.begin(); e != cache.end();)
        e = e->second.failure.empty() && e->second.clip.expired() ? cache.erase(e) : std::next(e);
    cache[key.string()] = Entry{c, c ? std::string() : why, size, time};
    return c;
}

}  // namespace sendero::host::audio
