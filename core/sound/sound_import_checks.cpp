/*
 * Decides from a file's name, type and size whether it may be imported, and words the refusal if
 * not. One UTF-8 walker serves both the validity test and the repair of names for display, so the
 * two agree on what is ill-formed. refusal() runs its tests in a fixed order and returns the
 * message of the first that fails.
 */
#include "core/sound/sound_import_checks.h"

#include <algorithm>
#include <climits>

#include <unicode/utf8.h>

namespace tocka {

namespace SoundImportChecks {

namespace {

// Walks `text` code point by code point; `each` gets the code point, negative for an ill-formed
// sequence (which U8_NEXT steps over as one maximal subpart).
template <typename Each>
void forEachCodePoint(std::string_view text, Each each) {
    // U8_NEXT needs unsigned bytes; a plain char may be signed and would turn bytes from 0x80 up
    // negative.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::int64_t i = 0;
    while (i < length) {
        // U8_NEXT moves `i` forward by at least one byte, so the loop ends; the old position is
        // kept to cut out the sequence just read.
        const std::int64_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        each(c, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
}

std::string extensionOf(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    // A leading point marks a hidden file, not an extension: ".wav" gives an empty text,
    // "Click.WAV" gives "wav", and "a.b.mp3" gives "mp3".
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string ext(fileName.substr(dot + 1));
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

} // namespace

bool isValidUtf8(std::string_view text) {
    bool valid = true;
    forEachCodePoint(text, [&](UChar32 c, std::string_view) { valid = valid && c >= 0; });
    return valid;
}

std::string shownText(std::string_view bytes) {
    std::string shown;
    shown.reserve(bytes.size());
    forEachCodePoint(bytes, [&](UChar32 c, std::string_view sequence) {
        // One mark stands for one ill-formed sequence, which can span several bytes. Well-formed
        // text is copied byte for byte.
        if (c < 0) shown += "\uFFFD";
        else shown += sequence;
    });
    return shown;
}

std::string quotedName(std::string_view name) { return "\u201C" + shownText(name) + "\u201D"; }

bool hasAllowedExtension(std::string_view fileName) {
    const std::string ext = extensionOf(fileName);
    return std::find(allowedExtensions.begin(), allowedExtensions.end(), ext) != allowedExtensions.end();
}

std::optional<std::string> refusal(const FileFacts& facts) {
    // Quoted up front through shownText(), so even the message about a name that is not UTF-8 can
    // show that name.
    const std::string name = quotedName(facts.name);
    switch (facts.type) {
    case FileType::unreadable: return name + " could not be read (" + facts.error + ").";
    case FileType::folder: return name + " is a folder. Choose the sound files inside it.";
    case FileType::pipe: return name + " is a pipe, not a sound file.";
    case FileType::device: return name + " is a device, not a sound file.";
    case FileType::socket:
    case FileType::other: return name + " is not a regular file.";
    case FileType::regular: break;
    }
    if (!hasAllowedExtension(facts.name))
        return name + " is not a supported sound file. Choose a WAV, AIFF, CAF, MP3 or M4A file.";
    if (!isValidUtf8(facts.name))
        return name + " was not imported: its name is not valid UTF-8 text. Rename the file, then add it again.";
    // Exactly 64 MB still passes. The shift by 20 turns the byte limit into the 64 shown in the
    // text.
    if (facts.size > kLargestFileBytes)
        return name + " was not imported: it is larger than " + std::to_string(kLargestFileBytes >> 20) +
               " MB. Click sounds are short; trim it, then add it again.";
    return std::nullopt;
}

std::string remoteRefusal(std::string_view address) {
    return quotedName(address) + " is not a file on this computer. Save a copy of it first, then add the copy.";
}

} // namespace SoundImportChecks

} // namespace tocka
