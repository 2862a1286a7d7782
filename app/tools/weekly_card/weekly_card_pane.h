#pragma once
// The Weekly Card page: a preview of this week's card with "Copy image" and "Save PNG…", and the
// card's style (theme and the "Made with tocka" mark). The preview is drawn afresh from the
// statistics of the moment whenever a setting changes or a message appears; it does not follow
// clicks live.

#include <QString>
#include <QWidget>

namespace tocka {

class CardPreview;
class NoteText;
class WeeklyCardTool;

class WeeklyCardPane : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPreviewScale = 0.32;

    static QString introText();
    static QString markTitle();
    static QString copyTitle();
    static QString saveTitle();

    explicit WeeklyCardPane(WeeklyCardTool& tool, QWidget* parent = nullptr);

    // "Copy image": the card to the clipboard, then the message.
    void copyImage();
    // "Save PNG…": asks where and writes, then the message.
    void saveImage();

    // The line under the preview; empty when none.
    QString message() const;
    CardPreview* preview() const { return preview_; }

private:
    void setMessage(const QString& text, bool failure);
    // A fresh card in the preview.
    void redrawPreview();

    WeeklyCardTool& tool_;
    CardPreview* preview_ = nullptr;
    NoteText* message_ = nullptr;
    bool redrawPending_ = false;
};

} // namespace tocka
