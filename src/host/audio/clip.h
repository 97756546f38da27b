#pragma once
// Decoded audio clips: what a ClipRef holds once content has read its file. The
// decoder library stays behind clip.cpp.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sendero {

/// 16-bit PCM, interleaved, decoded once from a WAV or OGG file and shared by every
/// reference to that file.
class AudioClip {
public:
    int sampleRate = 0;            ///< [Units: Hz]
    int channels = 0;
    std::vector<int16_t> samples;  ///< frames x channels, interleaved

    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
    double seconds() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0.0; }
};

}  // namespace sendero

namespace sendero::host::audio {

/// What a clip file may hold, so a hostile file is refused before it fills memory.
struct ClipLimits {
    int maxChannels = 8;
    int minSampleRate = 1000;
    int maxSampleRate = 384000;
    size_t maxSamples = size_t(64) << 20;  ///< all channels: 128 MiB of PCM
};

/// Decodes a WAV or OGG file; null with `why` (what is wrong, without the path) when it cannot.
std::shared_ptr<const AudioClip> decodeClip(const std::filesystem::path& file, std::string& why,
                                            const ClipLimits& limits = {});
/// The same for the file's bytes (WAV, or Ogg Vorbis when they start with "OggS").
std::shared_ptr<const AudioClip> decodeClipBytes(std::string_view bytes, std::string& why,
                                                 const ClipLimits& limits = {});

/// The clip of a file, decoded at most once while anything holds it: every content
/// folder opened on the same files (a check, a run, several worlds) shares one copy.
/// A file that cannot be decoded is tried once and gives the same `why` after; a file
/// rewritten since (another size or time) is decoded again.
std::shared_ptr<const AudioClip> sharedClip(const std::filesystem::path& file, std::string& why);

}  // namespace sendero::host::audio
