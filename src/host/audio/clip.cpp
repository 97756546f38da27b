#include "host/audio/clip.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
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

struct Closer {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

}  // namespace

std::shared_ptr<const AudioClip> decodeClip(const fs::path& file, std::string& why, const ClipLimits& limits) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, Closer> f(sf_open(file.c_str(), SFM_READ, &info));
    if (!f) {
        why = "cannot be decoded as WAV or OGG (" + clause(sf_strerror(nullptr)) + ")";
        return nullptr;
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    // The game ships WAV and OGG; other formats the library happens to read are not
    // promised anywhere else, so content must not come to rely on them.
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64 && major != SF_FORMAT_OGG) {
        why = "is neither WAV nor OGG";
        return nullptr;
    }
    if (info.channels < 1 || info.channels > limits.maxChannels) {
        why = "has " + std::to_string(info.channels) + " channels (at most " + std::to_string(limits.maxChannels) +
              " are read)";
        return nullptr;
    }
    if (info.samplerate < limits.minSampleRate || info.samplerate > limits.maxSampleRate) {
        why = "has a sample rate of " + std::to_string(info.samplerate) + " Hz (" + std::to_string(limits.minSampleRate) +
              " to " + std::to_string(limits.maxSampleRate) + " Hz are read)";
        return nullptr;
    }
    const size_t ch = size_t(info.channels);
    const size_t maxFrames = limits.maxSamples / ch;
    auto tooLong = [&] {
        why = "is too long (more than " + std::to_string(maxFrames) + " sample frames)";
        return nullptr;
    };
    if (info.frames > 0 && uint64_t(info.frames) > maxFrames) return tooLong();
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
        if (clip->frames() + size_t(got) > maxFrames) return tooLong();
        clip->samples.insert(clip->samples.end(), buf.begin(), buf.begin() + got * sf_count_t(ch));
    }
    if (sf_error(f.get()) != SF_ERR_NO_ERROR) {
        why = "cannot be decoded (" + clause(sf_strerror(f.get())) + ")";
        return nullptr;
    }
    if (clip->samples.empty()) {
        why = "holds no samples";
        return nullptr;
    }
    clip->samples.shrink_to_fit();
    return clip;
}

std::shared_ptr<const AudioClip> sharedClip(const fs::path& file, std::string& why) {
    struct Entry {
        std::weak_ptr<const AudioClip> clip;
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
    if (it != cache.end() && it->second.size == size && it->second.time == time)
        if (auto c = it->second.clip.lock()) return c;
    auto c = decodeClip(key, why);
    if (!c) return nullptr;
    // Entries of clips nobody holds any more go as new ones come.
    for (auto e = cache.begin(); e != cache.end();) e = e->second.clip.expired() ? cache.erase(e) : std::next(e);
    cache[key.string()] = Entry{c, size, time};
    return c;
}

}  // namespace sendero::host::audio
