#include "host/audio/clip.h"

#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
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

/// A read position in the clip's bytes, for the decoders' callbacks.
struct Cursor {
    std::string_view bytes;
    size_t at = 0;

    size_t read(void* out, size_t n) {
        n = std::min(n, bytes.size() - at);
        if (n) std::memcpy(out, bytes.data() + at, n);
        at += n;
        return n;
    }
    /// False when the target lies outside the bytes.
    bool seek(long long offset, int whence) {
        const long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (long long)at : (long long)bytes.size();
        const long long target = base + offset;
        if (target < 0 || target > (long long)bytes.size()) return false;
        at = size_t(target);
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

// ---- Ogg Vorbis, through vorbisfile: the sound-file library leaks its decoder state
// when the headers of an Ogg file are cut short, and content may be cut short.

size_t oggRead(void* out, size_t size, size_t n, void* c) {
    return size ? static_cast<Cursor*>(c)->read(out, size * n) / size : 0;
}
int oggSeek(void* c, ogg_int64_t offset, int whence) { return static_cast<Cursor*>(c)->seek(offset, whence) ? 0 : -1; }
long oggTell(void* c) { return long(static_cast<Cursor*>(c)->at); }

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
    Cursor cursor{bytes};
    OggVorbis_File vf;
    const ov_callbacks callbacks{oggRead, oggSeek, nullptr, oggTell};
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
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    if (total > 0 && uint64_t(total) > maxFrames) {
        why = tooLong(maxFrames);
        return nullptr;
    }

    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = int(info->rate);
    clip->channels = info->channels;
    if (total > 0) clip->samples.reserve(size_t(total) * ch);
    std::vector<int16_t> buf(4096 * ch);
    const int bigEndian = std::endian::native == std::endian::big ? 1 : 0;
    for (;;) {
        int section = 0;
        const long got = ov_read(&vf, reinterpret_cast<char*>(buf.data()), int(buf.size() * 2), bigEndian, 2, 1, &section);
        if (got == 0) break;
        if (got == OV_HOLE) continue;  // a gap in the stream: what follows still plays
        if (got < 0) {
            why = "cannot be decoded (" + vorbisError(int(got), bytes) + ")";
            return nullptr;
        }
        const vorbis_info* now = ov_info(&vf, section);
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

// ---- WAV, through the sound-file library's virtual I/O over the same bytes.

sf_count_t sfLength(void* c) { return sf_count_t(static_cast<Cursor*>(c)->bytes.size()); }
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
    Cursor cursor{bytes};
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
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64) {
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
