/*
 * Builds the settings pane for the voice tool and keeps it in step with the tool's state. The
 * constructor lays out three cards and ties the controls to the tool's settings; edits go out
 * through bindings or the vocabulary handler. News comes back through the tool's changed signal,
 * which runs refresh() to copy the current state into the widgets. The pane keeps no settings of
 * its own and holds the tool by reference, so the tool must outlive it.
 */
#include "app/tools/voice_prompt/voice_prompt_pane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/hot_key_recorder.h"
#include "app/settings/controls/permission_row.h"
#include "app/settings/controls/toggle.h"
#include "app/shell/hot_key_center.h"
#include "app/tools/voice_prompt/voice_prompt_tool.h"

namespace tocka {

QString VoicePromptPane::description() {
    return QStringLiteral(
        "Hold the hotkey, speak, and let go. tocka listens only while you hold it, turns speech into text on this "
        "computer (audio never leaves it), and pastes the text into the app in front, then puts your clipboard back. "
        "Up to 15 minutes per prompt. Nothing is typed into password fields.");
}

QString VoicePromptPane::languageNote() {
    return QStringLiteral(
        "The speech model on this computer understands US English and gives lower-case words without punctuation.");
}

QString VoicePromptPane::notAddedMessage(const QStringList& terms, const QString& spellerProblem) {
    QString message = QStringLiteral("The speech model could not learn these words, so it may not hear them: ") +
                      terms.join(QStringLiteral(", "));
    if (!spellerProblem.isEmpty()) message += QStringLiteral("\n") + spellerProblem;
    return message;
}

VoicePromptPane::VoicePromptPane(VoicePromptTool& tool, QWidget* parent) : QWidget(parent), tool_(tool) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto* main = new Card(QStringLiteral("Voice to Prompt"), this);
    Binding<bool> enabled = bindTool(tool_.settings, &VoicePromptSettings::enabled);
    VoicePromptTool* t = &tool_;
    // The plain setting would be written without any checks, so the switch goes through
    // setEnabled() instead. If that refuses, the setting ends up false and the changed signal
    // makes refresh() show the switch as off again.
    enabled.set = [t](const bool& on) { t->setEnabled(on); };
    enabled_ = new Toggle(QStringLiteral("Voice to Prompt"), enabled, main);
    main->add(enabled_);

    hotKeyRow_ = new QWidget(main);
    auto* row = new QHBoxLayout(hotKeyRow_);
    row->setContentsMargins(0, 0, 0, 0);
    auto* holdLabel = new QLabel(QStringLiteral("Hold to talk"), hotKeyRow_);
    holdLabel->setTextFormat(Qt::PlainText);
    // The last function gives the recorder the reason the hot key was turned down, or nothing when
    // it registered or the tool is off.
    recorder_ = new HotKeyRecorder(bindTool(tool_.settings, &VoicePromptSettings::hotKey), QStringLiteral("Hold to talk"),
                                   [t] { return t->hotKeyRefusal(); }, hotKeyRow_);
    holdLabel->setBuddy(recorder_->button());
    row->addWidget(holdLabel);
    row->addWidget(recorder_);
    row->addStretch(1);
    main->add(hotKeyRow_);
    main->add(new NoteText(description(), main));
    problem_ = new QLabel(main);
    problem_->setTextFormat(Qt::PlainText);
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #e8830c;"));
    main->add(problem_);
    layout->addWidget(main);

    permissions_ = new Card(QStringLiteral("Permissions"), this);
    permissions_->add(new PermissionRow(QStringLiteral("Microphone"), QStringLiteral("To hear you while you hold the hotkey."),
                                        [t] { return t->microphone(); }, {}, permissions_));
    permissions_->add(new PermissionRow(QStringLiteral("Speech model"),
                                        QStringLiteral("To turn your voice into text, on this computer."),
                                        [t] { return t->speechModel(); }, {}, permissions_));
    permissions_->add(new PermissionRow(
        QStringLiteral("Typing into other apps"),
        QStringLiteral("To paste the text into the app in front (tocka presses Ctrl+V for you). Without it, the text is "
                       "left on the clipboard."),
        [t] { return t->syntheticInput(); }, {}, permissions_));
    layout->addWidget(permissions_);

    auto* words = new Card(QStringLiteral("Words"), this);
    auto* vocabLabel = new QLabel(
        QStringLiteral("Custom vocabulary (names, product words, code terms), comma or line separated:"), words);
    vocabLabel->setTextFormat(Qt::PlainText);
    vocabLabel->setWordWrap(true);
    words->add(vocabLabel);
    vocabulary_ = new QPlainTextEdit(words);
    vocabulary_->setAccessibleName(QStringLiteral("Custom vocabulary"));
    vocabulary_->setMinimumHeight(80);
    // Filled before textChanged is connected below, so loading the saved words does not count as
    // an edit.
    vocabulary_->setPlainText(QString::fromStdString(tool_.settings.value().vocabulary));
    vocabLabel->setBuddy(vocabulary_);
    words->add(vocabulary_);
    notAdded_ = new QLabel(words);
    notAdded_->setTextFormat(Qt::PlainText);
    notAdded_->setWordWrap(true);
    notAdded_->setStyleSheet(QStringLiteral("color: #e8830c;"));
    words->add(notAdded_);
    words->add(new Toggle(QStringLiteral("Press Return after inserting (sends the prompt)"),
                          bindTool(tool_.settings, &VoicePromptSettings::autoReturn), words));
    words->add(new NoteText(languageNote(), words));
    layout->addWidget(words);
    layout->addStretch();

    connect(vocabulary_, &QPlainTextEdit::textChanged, this, [this] {
        // Runs on each edit and stores the raw text; splitting it into terms is left to the tool.
        // The comparison keeps an unchanged text from being written again and setting off another
        // round of change notices.
        const std::string text = vocabulary_->toPlainText().toStdString();
        if (text != tool_.settings.value().vocabulary)
            tool_.settings.update([&](VoicePromptSettings& s) { s.vocabulary = text; });
    });
    // The registration result can arrive apart from the tool's own changed signal, so the recorder
    // is refreshed directly. Results for other tools' hot keys are ignored.
    connect(&tool_.hotKeys(), &HotKeyCenter::resultChanged, this, [this](const QString& id) {
        if (id == QLatin1String(VoicePromptTool::kTalkHotKeyID)) recorder_->refresh();
    });
    connect(&tool_, &VoicePromptTool::changed, this, [this] { refresh(); });
    refresh();
}

// Runs on each changed signal, and the tool emits one with every HUD update, about 20 times a
// second during a prompt. It must therefore stay cheap and must not write settings, which would
// lead back here.
void VoicePromptPane::refresh() {
    const VoicePromptSettings value = tool_.settings.value();
    enabled_->refresh();
    // While the tool is off the hot key can't be edited and the permission rows are hidden. The
    // problem text below stays visible, since a refused switch-on leaves the tool off and still
    // has to be explained.
    hotKeyRow_->setEnabled(value.enabled);
    permissions_->setVisible(value.enabled);
    const QString problem = tool_.problem().value_or(QString());
    problem_->setText(problem);
    problem_->setAccessibleName(problem);
    problem_->setVisible(!problem.isEmpty());
    QStringList notAdded;
    for (const std::string& term : tool_.termsNotAdded()) notAdded << QString::fromStdString(term);
    const QString notAddedText = notAdded.isEmpty() ? QString() : notAddedMessage(notAdded, tool_.spellerProblem());
    notAdded_->setText(notAddedText);
    notAdded_->setAccessibleName(notAddedText);
    notAdded_->setVisible(!notAddedText.isEmpty());
    const QString vocabulary = QString::fromStdString(value.vocabulary);
    // setPlainText() moves the cursor to the start and clears the undo history, so it runs only
    // when the setting differs from the text, as after a change made elsewhere. While the user
    // types, the two already match. The blocker keeps this write from being taken for an edit by
    // the textChanged handler.
    if (vocabulary_->toPlainText() != vocabulary) {
        const QSignalBlocker block(vocabulary_);
        vocabulary_->setPlainText(vocabulary);
    }
}

} // namespace tocka
