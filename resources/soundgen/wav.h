#pragma once
// Writes 16-bit PCM mono WAV files.

#include <cstdint>
#include <string>
#include <vector>

namespace soundgen {

// The bytes of a canonical 44-byte-header RIFF/WAVE file: PCM, one channel, 16 bits.
std::vector<char> wavBytes(const std::vector<std::int16_t>& samples, int sampleRate);

// Writes bytes to path (through a temporary file in the same folder, then a rename).
// Returns false and fills `error` on failure.
bool writeFileAtomically(const std::string& path, const std::vector<char>& bytes, std::string& error);

} // namespace soundgen
