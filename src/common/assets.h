#pragma once
// Handles of content assets that scene data names by path or template name.
#include <memory>
#include <string>

namespace sendero {

class TemplateAsset;  // host-owned description of a template object
class AudioClip;      // host-owned decoded clip

/// A template object of the scene or of the content's templates folder.
struct TemplateRef {
    std::string name;
    std::shared_ptr<const TemplateAsset> asset;
    explicit operator bool() const { return asset != nullptr; }
};

/// An audio clip by its content path.
struct ClipRef {
    std::string path;
    std::shared_ptr<const AudioClip> clip;
    explicit operator bool() const { return !path.empty(); }
};

}  // namespace sendero
