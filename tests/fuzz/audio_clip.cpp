// Audio clip decoding, as content decodes a clip a scene names.
#include "fuzz_support.h"

#include "host/audio/clip.h"

using namespace sendero;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto file = fuzz::scratch() / "clip.wav";
    fuzz::writeFile(file, fuzz::text(data, size));
    std::string why;
    // Small limits: the fuzzer's memory cap is not the game's, and the checks are the same.
    host::audio::ClipLimits limits;
    limits.maxSamples = size_t(1) << 22;
    auto clip = host::audio::decodeClip(file, why, limits);
    if (!clip) {
        if (why.empty()) fuzz::broken("a clip was refused without a reason");
        return 0;
    }
    if (clip->channels < 1 || clip->channels > limits.maxChannels || clip->samples.empty() ||
        clip->samples.size() % size_t(clip->channels) != 0 || clip->samples.size() > limits.maxSamples)
        fuzz::broken("a clip was decoded outside its limits");
    return 0;
}
