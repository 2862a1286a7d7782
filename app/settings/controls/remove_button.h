#pragma once
// RemoveButton: the borderless button at the end of a list row that removes the row's entry.
// Its accessible name is "Remove " and the entry's name; the picture is a symbol ("minus.circle"
// by default, "trash" for files).

#include <string_view>

#include <QToolButton>

namespace tocka {

class RemoveButton : public QToolButton {
    Q_OBJECT
public:
    explicit RemoveButton(const QString& entryName, std::string_view symbol = "minus.circle", QWidget* parent = nullptr);
};

} // namespace tocka
