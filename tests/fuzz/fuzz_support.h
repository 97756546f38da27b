#pragma once
// What the fuzz targets share. The entry points they drive read files, so each
// process gets its own scratch folder (under $TMPDIR), removed when it exits normally.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace sendero::fuzz {

/// This process's scratch folder, made on first use.
const std::filesystem::path& scratch();

/// Writes bytes to a file, replacing it; aborts when it cannot (the run would be meaningless).
void writeFile(const std::filesystem::path& file, std::string_view bytes);

/// The input as text, for the readers that take text.
inline std::string_view text(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

/// A broken promise of the code under test: printed, then the process aborts so the
/// fuzzer keeps the input.
[[noreturn]] void broken(const std::string& what);

/// The source tree (content/ and the fixtures), compiled in.
std::filesystem::path sourceDir();

}  // namespace sendero::fuzz
