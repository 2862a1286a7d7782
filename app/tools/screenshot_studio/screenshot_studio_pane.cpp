/*
 * Builds the studio's settings page and carries out its buttons. The constructor lays out the
 * cards and binds their controls straight to the tool's settings, so there is no separate step to
 * apply a change. The save folder is the exception: its label is plain text, which refresh()
 * rewrites after a settings change. Captures are handed to the tool after the settings window has
 * been hidden. In a Wayland session the constructor stops after one explanatory card, so the
 * members for the other cards stay empty.
 */
#include "app/tools/screenshot_studio/screenshot_studio_pane.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/elided_label.h"
#include "app/settings/controls/hot_key_recorder.h"
#include "app/settings/controls/permission_row.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/text_button.h"
#include "app/settings/controls/toggle.h"
#include "app/shell/hot_key_center.h"
#include "app/tools/screenshot_studio/screenshot_studio_tool.h"
#include "core/foundation/xdg_dirs.h"
#include "platform/ports/desktop_opener.h"

namespace tocka {

namespace {

constexpr std::array<ScreenshotCaptureMode, 3> kPaneModes{ScreenshotCaptureMode::area, ScreenshotCaptureMode::window,
                                                          ScreenshotCaptureMode::screen};

// For display only; the setting keeps the full path. With the home folder /home/user,
// "/home/user/Pictures" becomes "~/Pictures". The slash in the test keeps "/home/user2/Pictures"
// whole, which a bare prefix test would turn into "~2/Pictures".
QString homeAbbreviated(QString path) {
    const QString home = QDir::homePath();
    if (path == home || path.startsWith(home + QLatin1Char('/'))) path = QLatin1Char('~') + path.mid(home.size());
    return path;
}

QLabel* iconLabel(const char* symbol, QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setPixmap(SymbolIcon::icon(symbol).pixmap(16, 16));
    return icon;
}

} // namespace

// The order of the cards is the order of the code below. The pane keeps a reference to the tool,
// and several callbacks keep a plain pointer to it, so the tool has to outlive the pane.
ScreenshotStudioPane::ScreenshotStudioPane(ScreenshotStudio& tool, QWidget* parent) : QWidget(parent), tool_(tool) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    if (tool_.wayland()) {
        auto* card = new Card(QStringLiteral("Needs an X11 session"), this);
        auto* note = new NoteText(QStringLiteral("In a Wayland session tocka can see only X11 windows, so Screenshot "
                                                 "Studio is off. Log in to an X11 session to use it."),
                                  card);
        note->setAccessibleName(note->text());
        card->add(note);
        layout->addWidget(card);
        layout->addStretch(1);
        // Leaving here means folder_ stays null, recorders_ stays empty and no settings
        // subscription is made. Code that uses these members has to allow for that, as refresh()
        // does.
        return;
    }

    // 1. Capture.
    auto* capture = new Card(QStringLiteral("Capture"), this);
    for (ScreenshotCaptureMode mode : kPaneModes) {
        auto* row = new QHBoxLayout;
        auto* name = new QLabel(ScreenshotStudio::title(mode), capture);
        name->setTextFormat(Qt::PlainText);
        auto* title = new QHBoxLayout;
        title->setSpacing(6);
        title->addWidget(iconLabel(ScreenshotStudio::symbol(mode), capture));
        title->addWidget(name);
        title->addStretch(1); // the name beside its icon, the room left over after it
        auto* titleBox = new QWidget(capture);
        titleBox->setLayout(title);
        title->setContentsMargins(0, 0, 0, 0);
        // The same fixed width in each row makes the recorders start at one left edge, however
        // long the mode's name is.
        titleBox->setFixedWidth(kModeLabelWidth);
        row->addWidget(titleBox);
        // Each binding reads and writes just one of the three optional hot keys, so recording a
        // shortcut for one mode leaves the other two alone.
        Binding<std::optional<HotKeySpec>> binding =
            mode == ScreenshotCaptureMode::area     ? bindTool(tool_.settings, &ScreenshotSettings::areaHotKey)
            : mode == ScreenshotCaptureMode::window ? bindTool(tool_.settings, &ScreenshotSettings::windowHotKey)
                                                    : bindTool(tool_.settings, &ScreenshotSettings::screenHotKey);
        ScreenshotStudio* t = &tool_;
        // The refusal is passed as a function and not as a value, because registering a key can
        // succeed or fail long after this row was built.
        auto* recorder = new HotKeyRecorder(binding, ScreenshotStudio::title(mode),
                                            [t, mode]() { return t->hotKeyRefusal(mode); }, capture);
        // Ties the name to the recorder's button, so assistive technology can tell which mode the
        // button belongs to.
        name->setBuddy(recorder->button());
        // The signal reports results for other hot keys too, so each recorder reacts only to its
        // own mode's id. Having the recorder as context ends the connection when the recorder is
        // deleted.
        connect(&tool_.hotKeys(), &HotKeyCenter::resultChanged, recorder, [recorder, mode](const QString& id) {
            if (id == QString::fromStdString(ScreenshotStudio::hotKeyID(mode))) recorder->refresh();
        });
        recorders_.push_back(recorder);
        row->addWidget(recorder);
        row->addStretch(1);
        QPushButton* now = makeTextButton(QStringLiteral("Capture now"), capture);
        // The three buttons show the same text, so the mode is added to the accessible name to
        // tell them apart.
        now->setAccessibleName(QStringLiteral("Capture now: ") + ScreenshotStudio::title(mode));
        connect(now, &QPushButton::clicked, this, [this, mode] { captureNow(mode); });
        row->addWidget(now);
        capture->add(row);
    }
    auto* captureNote = new NoteText(QStringLiteral("Shortcuts work anywhere. They are also in the tray menu. After a "
                                                    "capture the editor opens: draw arrows, boxes and text, then Copy "
                                                    "(Ctrl+C), Save (Ctrl+S) or drag the image out."),
                                     capture);
    capture->add(captureNote);
    layout->addWidget(capture);

    // 2. Reading the screen.
    auto* permission = new Card(QStringLiteral("Permission"), this);
    ScreenshotStudio* t = &tool_;
    // The row gets a function that asks the tool, so it is not tied to the state at the time the
    // page was built.
    permission->add(new PermissionRow(QStringLiteral("Screen Recording"), QString(),
                                      [t]() -> Availability { return t->available(); }, {}, permission));
    auto* note = new NoteText(permissionNote(), permission);
    note->setAccessibleName(note->text());
    permission->add(note);
    layout->addWidget(permission);

    // 3. Saving.
    auto* saving = new Card(QStringLiteral("Saving"), this);
    auto* saveRow = new QHBoxLayout;
    auto* saveTo = new QLabel(QStringLiteral("Save to"), saving);
    saveTo->setFixedWidth(70);
    saveRow->addWidget(saveTo);
    // Starts empty; the refresh() at the end of the constructor puts in the first path.
    folder_ = new ElidedLabel(QString(), saving);
    saveRow->addWidget(folder_, 1);
    QPushButton* choose = makeTextButton(QStringLiteral("Choose…"), saving);
    connect(choose, &QPushButton::clicked, this, [this] { chooseSaveFolder(); });
    saveRow->addWidget(choose);
    QPushButton* show = makeTextButton(QStringLiteral("Show"), saving);
    show->setAccessibleName(QStringLiteral("Show"));
    connect(show, &QPushButton::clicked, this, [this] { showSaveFolder(); });
    saveRow->addWidget(show);
    saving->add(saveRow);
    saving->add(new Toggle(QStringLiteral("Copy every capture to the clipboard"),
                           bindTool(tool_.settings, &ScreenshotSettings::copyOnCapture), saving));
    auto* format = new ChoicePicker(QStringLiteral("Export format"), ChoicePicker::Style::popUp, true, saving);
    std::vector<Choice<std::string>> presets;
    // The title is what the user sees and the id is what the setting stores, so a title can be
    // reworded without touching saved settings.
    for (const ExportPreset& preset : ExportPreset::all())
        presets.push_back({QString::fromStdString(preset.title), preset.id});
    bindChoices<std::string>(format, presets, bindTool(tool_.settings, &ScreenshotSettings::exportPreset));
    saving->add(format);
    saving->add(new NoteText(QStringLiteral("Used by Save and drag. Copy always puts a PNG on the clipboard."), saving));
    layout->addWidget(saving);

    // 4. The editor's tools.
    auto* tools = new Card(QStringLiteral("Editor tools"), this);
    auto* toolRow = new QHBoxLayout;
    toolRow->setSpacing(14);
    for (AnnotationTool annotationTool : AnnotationTools::allCases) {
        if (annotationTool == AnnotationTool::select) continue;
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        auto* icon = new QLabel(tools);
        icon->setPixmap(SymbolIcon::icon(AnnotationTools::symbol(annotationTool)).pixmap(22, 22));
        icon->setAlignment(Qt::AlignCenter);
        const std::string_view titleText = AnnotationTools::title(annotationTool);
        // A string_view need not end in a null character, so its length is passed along. The
        // conversion reads one byte per character, so these titles have to stay within Latin-1.
        auto* caption = new QLabel(QString::fromLatin1(titleText.data(), qsizetype(titleText.size())), tools);
        caption->setAlignment(Qt::AlignCenter);
        QFont small = caption->font();
        // Scales from the caption's own font, so it follows the system's text size: 10 points
        // become 8.5.
        small.setPointSizeF(small.pointSizeF() * 0.85);
        caption->setFont(small);
        column->addWidget(icon);
        column->addWidget(caption);
        auto* box = new QWidget(tools);
        box->setLayout(column);
        box->setMinimumWidth(52);
        toolRow->addWidget(box);
    }
    toolRow->addStretch(1);
    tools->add(toolRow);
    layout->addWidget(tools);
    layout->addStretch(1);

    // The refresh is queued, so it runs from the event loop after the settings change has finished
    // and reads the value current at that time. With the pane as context, a refresh still waiting
    // is dropped if the pane is deleted.
    tool_.settings.subscribe(this, [this](const ScreenshotSettings&) {
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    });
    refresh();
}

void ScreenshotStudioPane::refresh() {
    if (folder_) folder_->setText(homeAbbreviated(QString::fromStdString(tool_.settings.value().saveFolder)));
}

// The wait gives the settings window time to leave the screen, so that it is not in the picture.
// The timer belongs to the tool and not to the pane, so the capture still happens if the pane is
// deleted meanwhile. Nothing here shows the settings window again.
void ScreenshotStudioPane::captureNow(ScreenshotCaptureMode mode) {
    if (QWidget* settings = window()) settings->hide();
    QPointer<ScreenshotStudio> tool(&tool_);
    QTimer::singleShot(ScreenshotStudio::kCaptureNowDelayMs, &tool_, [tool, mode] {
        if (tool) tool->capture(mode);
    });
}

// The dialog starts in the current folder, and cancelling it returns an empty string, which leaves
// the setting alone. The path is tidied before it is stored: "/home/user/Pictures/../Shots"
// becomes "/home/user/Shots". The label follows through the settings subscription.
void ScreenshotStudioPane::chooseSaveFolder() {
    const QString start = QString::fromStdString(tool_.settings.value().saveFolder);
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Choose"), start);
    if (chosen.isEmpty()) return;
    tool_.settings.update([&](ScreenshotSettings& s) { s.saveFolder = QDir::cleanPath(chosen).toStdString(); });
}

void ScreenshotStudioPane::showSaveFolder() {
    const QString folder = QString::fromStdString(tool_.settings.value().saveFolder);
    // A relative path would be resolved against the process's working directory, so a folder could
    // be created in an unexpected place.
    if (!QDir::isAbsolutePath(folder)) return;
    XdgDirs::createDirectory(folder.toStdString(), 0755); // a failure is no reason not to ask
    if (DesktopOpener* opener = tool_.opener()) opener->openFolder(folder);
}

} // namespace tocka
