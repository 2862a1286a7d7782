#pragma once
// Voice to Prompt's settings pane: the switch (the tool switches itself on once its checks pass,
// else shows why), the hold-to-talk hot key, what the tool needs from this computer, the custom
// vocabulary (with the terms the speech model could not learn) and "Press Return after inserting".

#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace tocka {

class Card;
class HotKeyRecorder;
class NoteText;
class Toggle;
class VoicePromptTool;

class VoicePromptPane : public QWidget {
    Q_OBJECT
public:
    static QString description();
    static QString languageNote();
    // Under the vocabulary: the terms whose words the speech model could not be taught, then on a
    // line of its own why words could not be spelt (when they could not).
    static QString notAddedMessage(const QStringList& terms, const QString& spellerProblem = {});

    explicit VoicePromptPane(VoicePromptTool& tool, QWidget* parent = nullptr);

private:
    void refresh();

    VoicePromptTool& tool_;
    Toggle* enabled_ = nullptr;
    HotKeyRecorder* recorder_ = nullptr;
    QWidget* hotKeyRow_ = nullptr;
    QLabel* problem_ = nullptr;
    Card* permissions_ = nullptr;
    QPlainTextEdit* vocabulary_ = nullptr;
    QLabel* notAdded_ = nullptr;
};

} // namespace tocka
