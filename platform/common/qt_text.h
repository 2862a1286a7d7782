#pragma once

#include <string_view>

#include <QString>

namespace tocka {

// UTF-8 text of the logic library as a QString.
inline QString toQString(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

} // namespace tocka
