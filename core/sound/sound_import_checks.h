#pragma once
// What a file has to be before the sound library opens it as a custom sound, decided from facts
// gathered without opening it (its name, its type and size from stat), so that a pipe, a device
// or a huge file never reaches the decoder: reading a pipe would wait for a writer forever and
// decoding a film would hold the window for seconds.
//
// Every refusal is a ready message naming the file in curly quotes. Names are shown with each
// byte that is not UTF-8 replaced by U+FFFD, so a message is always valid text.
//
// A custom sound's id ("custom/" + its file name) is stored in the preferences, which are JSON:
// a file name that is not valid UTF-8 would make the whole record unencodable and stop every
// later save. Such names are refused at import and left out of the listing.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tocka {

namespace SoundImportChecks {

// Compared with a file's extension lower-cased.
inline constexpr std::array<std::string_view, 6> allowedExtensions{"wav", "aif", "aiff", "caf", "mp3", "m4a"};

// A click sound lasts a fraction of a second; even a minute of 384 kHz 8-channel 32-bit audio
// stays under this. Anything larger is not a sound meant for clicks.
inline constexpr std::uint64_t kLargestFileBytes = 64ull * 1024 * 1024;

enum class FileType { unreadable, regular, folder, pipe, device, socket, other };

// What stat (following links) said about a file.
struct FileFacts {
    std::string name; // the last path component, bytes as the file system has them
    FileType type = FileType::unreadable;
    std::uint64_t size = 0;
    std::string error; // why it could not be examined, for FileType::unreadable
};

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or values past
// U+10FFFF. The empty text is valid.
bool isValidUtf8(std::string_view text);
// `bytes` with each ill-formed sequence replaced by U+FFFD.
std::string shownText(std::string_view bytes);
// The name in curly quotes, as messages show it: “Click.wav”.
std::string quotedName(std::string_view name);

// Whether the name's extension (after its last point, not a leading one), lower-cased, is one
// of allowedExtensions.
bool hasAllowedExtension(std::string_view fileName);

// None when the file may be opened and decoded; else the message. Checked in this order: it
// can be examined, it is a regular file, its extension, its name is UTF-8, its size.
std::optional<std::string> refusal(const FileFacts& facts);

// The message for an address that is not a file on this computer (an https or ftp address,
// or a file URL naming another host).
std::string remoteRefusal(std::string_view address);

} // namespace SoundImportChecks

} // namespace tocka
