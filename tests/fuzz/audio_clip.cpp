// Audio clip decoding from a clip file's bytes, as content decodes a clip a scene names.
#include "fuzz_support.h"

#include "host/audio/clip.h"

using namespace sendero;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why;
    // Small limits: the fuzzer's memory cap is not the game's, and the checks are the same.
    host::audio::ClipLimits limits;
    limits.maxSamples = size_t(1) << 22;
    auto clip = host::audio::decodeClipBytes(fuzz::text(data, size), why, limits);
    if (!clip) {
        if (why.empty()) fuzz::broken("a clip was refused without a reason");
        if (why.find('\n') != std::string::npos) fuzz::broken("a clip's refusal is not one line: " + why);
        return 0;
    }
    if (clip->channels < 1 || clip->channels > limits.maxChannels || clip->samples.empty() ||
        clip->samples.size() % size_t(clip->channels) != 0 || clip->samples.size() > limits.maxSamples)
        fuzz::broken("a clip was decoded outside its limits");
    return 0;
}
