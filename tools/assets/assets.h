#pragma once
#include <filesystem>
#include <string>

namespace assets {

/// Each writes its files into dir (made by the caller); false with why on failure.
bool makeModels(const std::filesystem::path& dir, std::string& why);
bool makeTextures(const std::filesystem::path& dir, std::string& why);
bool makeSounds(const std::filesystem::path& dir, std::string& why);
/// Scenes, catalogue and the autoplay script; `starts` is a trace of an earlier autoplay
/// run (or empty) whose scene events give each level's first frame.
/// A copy of a PNG scaled to `width` pixels across, for the level pages.
bool thumbnail(const std::filesystem::path& in, const std::filesystem::path& out, int width, std::string& why);
bool makeLevels(const std::filesystem::path& content, const std::filesystem::path& starts, std::string& why);

}  // namespace assets
