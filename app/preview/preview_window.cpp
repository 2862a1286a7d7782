/*
 * Builds the widgets of a recording's preview and keeps them in step with a shared PreviewModel.
 * Input goes from a widget's signal to a model call; the result comes back through the model's
 * changed signal, on which refresh() writes the model's state into the widgets. refresh() blocks
 * the sliders' signals meanwhile, or its own writes would return to the model as new trims. The
 * PreviewWindow functions collect the desktop's services, give the window registry a factory that
 * makes model, player and view together, and empty the folder of prepared files.
 */
#include "app/preview/preview_window.h"

#include <unistd.h>

#include <cmath>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "app/keys/keyboard_support.h"
#include "app/preview/player_widget.h"
#include "app/recorder/recordings_library.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/tabular_digits_label.h"
#include "app/settings/recording_pane.h"
#include "app/shell/app_services.h"
#include "app/shell/window_registry.h"
#include "core/foundation/log.h"
#include "core/foundation/xdg_dirs.h"
#include "platform/linux/default_audio_output.h"
#include "platform/linux/ffmpeg_movie_source.h"
#include "platform/linux/freedesktop_notifications.h"
#include "platform/linux/xdg_desktop_opener.h"

#ifndef TOCKA_POST_HOST
// The build may define this itself; it has to be a string literal, since desktopServices() wraps
// it in QStringLiteral.
#define TOCKA_POST_HOST "x.com"
#endif

namespace tocka {

namespace {

// A trim row: its label, the slider, the value.
QSlider* addTrimRow(QVBoxLayout* rows, const QString& label, QLabel*& value, QWidget* parent) {
    auto* row = new QHBoxLayout;
    auto* title = makePlainLabel(label, parent);
    title->setFixedWidth(40);
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setAccessibleName(label);
    // The slider counts hundredths of a second, so an arrow key moves it by 10, a tenth of a
    // second, and a page step by 100, a whole second.
    slider->setSingleStep(PreviewView::kSliderStepsPerSecond / 10);
    slider->setPageStep(PreviewView::kSliderStepsPerSecond);
    value = new TabularDigitsLabel({}, parent);
    value->setFixedWidth(56);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(title);
    row->addWidget(slider, 1);
    row->addWidget(value);
    rows->addLayout(row);
    return slider;
}

QPushButton* makeButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    return button;
}

// Uses the runtime directory when there is one, otherwise a folder in the cache; the last path
// part is appended in both cases. desktopServices() and clearPreparedFiles() must agree on the
// place, so both ask here.
std::filesystem::path preparedFolderPath() {
    const auto runtime = XdgDirs::runtimeDir();
    return (runtime ? *runtime : XdgDirs::cacheHome() / "com.tocka.app") / "tocka-prepared";
}

} // namespace

QString PreviewView::secondsText(double seconds) { return QString::asprintf("%.1fs", seconds); }

QString PreviewView::clicksText(std::size_t clicks) {
    return QString::number(qulonglong(clicks)) + QStringLiteral(" clicks logged");
}

// Neither the model nor the player may be null, as both are used at once. The view becomes the
// player's owner through setParent().
PreviewView::PreviewView(std::shared_ptr<PreviewModel> model, PlayerWidget* player, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), player_(player) {
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    player_->setParent(this);
    player_->setMinimumHeight(320);
    layout->addWidget(player_, 1);

    // Name row.
    auto* nameRow = new QHBoxLayout;
    nameField_ = new QLineEdit(this);
    nameField_->setPlaceholderText(QStringLiteral("Name"));
    nameField_->setAccessibleName(QStringLiteral("Name"));
    auto* rename = makeButton(QStringLiteral("Rename"), this);
    auto* reveal = makeButton(QStringLiteral("Show in Files"), this);
    nameRow->addWidget(nameField_, 1);
    nameRow->addWidget(rename);
    nameRow->addWidget(reveal);
    layout->addLayout(nameRow);
    // textEdited comes only from the user's editing, not from setText(), so refresh() can fill the
    // field without calling setName() again.
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setName(text); });
    connect(nameField_, &QLineEdit::returnPressed, this, [this] { model_->rename(); });
    connect(rename, &QPushButton::clicked, this, [this] { model_->rename(); });
    connect(reveal, &QPushButton::clicked, this, [this] { model_->showInFinder(); });

    // Trim rows.
    auto* trims = new QVBoxLayout;
    trims->setSpacing(4);
    start_ = addTrimRow(trims, QStringLiteral("Start"), startValue_, this);
    end_ = addTrimRow(trims, QStringLiteral("End"), endValue_, this);
    layout->addLayout(trims);
    connect(start_, &QSlider::valueChanged, this, [this](int value) {
        model_->setTrimStart(double(value) / kSliderStepsPerSecond);
    });
    connect(end_, &QSlider::valueChanged, this, [this](int value) {
        model_->setTrimEnd(double(value) / kSliderStepsPerSecond);
    });

    // Zoom row.
    auto* zoomRow = new QHBoxLayout;
    // The binding's closures hold a plain pointer and so no share in the model; model_ keeps it
    // alive while the view is in use.
    PreviewModel* m = model_.get();
    Binding<ZoomMode> zoom;
    zoom.get = [m] { return m->zoom(); };
    zoom.set = [m](const ZoomMode& value) { m->setZoom(value); };
    zoom.observe = [m](QObject* context, std::function<void()> refresh) {
        QObject::connect(m, &PreviewModel::changed, context, std::move(refresh));
    };
    zoom_ = RecordingPane::zoomModeRow(QStringLiteral("Auto zoom"), zoom);
    zoom_->setParent(this);
    zoom_->setFixedWidth(280);
    clicks_ = new NoteText({}, this);
    auto* playSelection = makeButton(QStringLiteral("Play selection"), this);
    zoomRow->addWidget(zoom_);
    zoomRow->addWidget(clicks_);
    zoomRow->addStretch(1);
    zoomRow->addWidget(playSelection);
    layout->addLayout(zoomRow);
    connect(playSelection, &QPushButton::clicked, this, [this] { model_->playSelection(); });

    accessoryBox_ = new QVBoxLayout;
    accessoryBox_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(accessoryBox_);

    // Export row.
    auto* exportRow = new QHBoxLayout;
    auto* saveAs = makeButton(QStringLiteral("Save As…"), this);
    saveAs->setMinimumWidth(120);
    auto* saveMenu = new QMenu(saveAs);
    saveMenu->setAccessibleName(QStringLiteral("Save As"));
    const std::pair<QString, ExportFormat> formats[] = {{QStringLiteral("Movie (MOV)"), ExportFormat::mov},
                                                        {QStringLiteral("MP4"), ExportFormat::mp4},
                                                        {QStringLiteral("GIF"), ExportFormat::gif}};
    for (const auto& [title, format] : formats) {
        ExportFormat chosen = format;
        saveMenu->addAction(title, this, [this, chosen] { model_->exportAs(chosen, window()); });
    }
    saveAs->setMenu(saveMenu);
    auto* clip = makeButton(QStringLiteral("Make a Clip (9:16)"), this);
    auto* share = makeButton(QStringLiteral("Share…"), this);
    auto* shareMenu = new QMenu(share);
    shareMenu->setAccessibleName(QStringLiteral("Share"));
    shareMenu->addAction(QStringLiteral("Copy File"), this,
                         [this] { model_->share(PreviewModel::ShareAction::copyFile); });
    shareMenu->addAction(QStringLiteral("Email…"), this, [this] { model_->share(PreviewModel::ShareAction::email); });
    shareMenu->addAction(QStringLiteral("Show in Files"), this,
                         [this] { model_->share(PreviewModel::ShareAction::showInFiles); });
    share->setMenu(shareMenu);
    auto* post = makeButton(QStringLiteral("Post to X"), this);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 1000);
    progress_->setFixedWidth(120);
    progress_->setTextVisible(false);
    progress_->setAccessibleName(QStringLiteral("Export progress"));
    cancel_ = makeButton(QStringLiteral("Cancel"), this);
    exportRow->addWidget(saveAs);
    exportRow->addWidget(clip);
    exportRow->addWidget(share);
    exportRow->addWidget(post);
    exportRow->addStretch(1);
    exportRow->addWidget(progress_);
    exportRow->addWidget(cancel_);
    layout->addLayout(exportRow);
    connect(clip, &QPushButton::clicked, this, [this] { model_->makeClip(); });
    connect(post, &QPushButton::clicked, this, [this] { model_->post(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { model_->cancelExport(); });

    status_ = new NoteText({}, this);
    status_->setTextFormat(Qt::PlainText);
    status_->setAccessibleName(QStringLiteral("Status"));
    layout->addWidget(status_);

    model_->setPlayer(player_);
    connect(model_.get(), &PreviewModel::changed, this, &PreviewView::refresh);
    refresh();
}

// The body runs before model_ is released and before QWidget deletes its children, so the model
// hears of the closing while the player still exists. The model itself may live on if something
// else shares it.
PreviewView::~PreviewView() { model_->windowClosed(); }

void PreviewView::refresh() {
    PreviewModel& m = *model_;
    if (!nameField_->hasFocus() || nameField_->text() != m.name()) {
        // Written only when the text differs, because setText() moves the cursor to the end. While
        // the user types, the model already has the same name and the field is left alone.
        if (nameField_->text() != m.name()) nameField_->setText(m.name());
    }
    // A damaged movie may claim any length: the sliders stay within what an int can count.
    const double top = std::clamp(m.duration(), 0.3, 1e7);
    const bool exporting = m.progress().has_value();
    const bool trimmable = m.duration() > 0.3 && !exporting;
    for (QSlider* slider : {start_, end_}) {
        // setRange() moves a value that no longer fits and would then emit valueChanged. With the
        // end at step 1250 and a new top of 1000, the model would be told to trim at 10 s though
        // nobody touched the slider.
        const QSignalBlocker quiet(slider);
        slider->setRange(0, int(std::lround(top * kSliderStepsPerSecond)));
        slider->setEnabled(trimmable);
    }
    {
        // The range has to be set before the values, as setValue() is limited to it. A new slider
        // ends at 99, so a start of 12.5 s, step 1250, would land at 0.99 s.
        const QSignalBlocker quiet(start_);
        start_->setValue(int(std::lround(m.trimStart() * kSliderStepsPerSecond)));
    }
    {
        const QSignalBlocker quiet(end_);
        end_->setValue(int(std::lround(m.trimEnd() * kSliderStepsPerSecond)));
    }
    startValue_->setText(secondsText(m.trimStart()));
    endValue_->setText(secondsText(m.trimEnd()));
    clicks_->setText(clicksText(m.log().clicks.size()));
    clicks_->setAccessibleName(clicks_->text());

    // The provider is asked on every refresh, and the pointer it returns decides: the same one
    // leaves the widget in place, another one replaces and deletes the old, and null removes it.
    // To keep its widget, a provider must return the same pointer again.
    if (PreviewModel::accessoryProvider()) {
        QWidget* made = PreviewModel::accessoryProvider()(m.url());
        if (made != accessory_) {
            delete accessory_;
            accessory_ = made;
            if (accessory_) accessoryBox_->addWidget(accessory_);
        }
    }

    progress_->setVisible(exporting);
    cancel_->setVisible(exporting);
    // The bar counts thousandths, so a progress of 0.256 shows as 256. The optional is read only
    // while exporting, when it holds a value.
    if (exporting) progress_->setValue(int(std::lround(std::clamp(*m.progress(), 0.0, 1.0) * 1000)));
    status_->setVisible(m.status().has_value());
    if (m.status()) {
        status_->setText(*m.status());
        status_->setAccessibleName(QStringLiteral("Status: ") + *m.status());
    }
}

namespace PreviewWindow {

// Returns a reference to the stored pointer, which is how useNotifications() replaces it. The
// first call creates the default with the application object as parent, so that object should
// exist by then.
Notifications*& desktopNotifications() {
    // The desktop's notification server unless another was given.
    static Notifications* notifications = new FreedesktopNotifications(QCoreApplication::instance());
    return notifications;
}

// show(recording) builds its services once and keeps them, so a replacement meant for those
// windows must be set before the first one opens.
void useNotifications(Notifications* notifications) { desktopNotifications() = notifications; }

PreviewModel::Services desktopServices() {
    static FfmpegMovieSource movies;
    static XdgDesktopOpener fallbackOpener;
    PreviewModel::Services services;
    AppServices& app = AppServices::shared();
    services.movies = &movies;
    services.library = &RecordingsLibrary::shared();
    services.prefs = &app.prefsStore();
    services.clipboard = &KeyboardSupport::shared().clipboard();
    services.opener = app.desktopOpener() ? app.desktopOpener() : &fallbackOpener;
    services.notifications = desktopNotifications();
    services.askSaveFile = [](QWidget* parent, const QString& proposed, const QString& filter) {
        QFileDialog dialog(parent, QStringLiteral("Save As"), proposed, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.selectFile(proposed);
        dialog.setAccessibleName(QStringLiteral("Save As"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().constFirst();
    };
    services.preparedFolder = preparedFolderPath();
    services.postHost = QStringLiteral(TOCKA_POST_HOST);
    return services;
}

QWidget* show(const QUrl& recording, const PreviewModel::Services& services, PlayerWidget::OutputFactory makeOutput) {
    const QString id = PreviewModel::windowIDFor(recording);
    const QSize size = WindowManager::fittedContentSize(QSize(PreviewView::kWidth, PreviewView::kHeight));
    return WindowManager::shared().show(
        id, QFileInfo(recording.toLocalFile()).completeBaseName(), size, true,
        [recording, id, services, makeOutput, size]() -> QWidget* {
            // make() takes the services by move, while the captured ones are const in this lambda
            // and are still needed below to reach movies, which must not be null.
            PreviewModel::Services mine = services;
            if (!mine.preparedFolder.empty()) {
                // The folder is made for the owner alone. An empty result means success; a failure
                // is logged and the window opens all the same.
                const std::string why = XdgDirs::createDirectory(mine.preparedFolder, 0700);
                if (!why.empty()) logLine("tocka: the folder for prepared files could not be made: " + why);
            }
            std::shared_ptr<PreviewModel> model = PreviewModel::make(recording, id, std::move(mine));
            auto* player = new PlayerWidget(*services.movies, makeOutput);
            auto* view = new PreviewView(model, player);
            // On a small screen the fitted size can be below the view's own minimum. With a fitted
            // size of 700 by 560, the minimum of 720 by 600 is lowered to 700 by 560.
            view->setMinimumSize(view->minimumSize().boundedTo(size));
            // The registry finds windows by an identifier made from the path, so a moved recording
            // needs its window filed under the new one. With the view as context, the connection
            // ends when the view is destroyed.
            QObject::connect(model.get(), &PreviewModel::moved, view, [](const QUrl& from, const QUrl& to) {
                WindowManager::shared().rename(PreviewModel::windowIDFor(from), PreviewModel::windowIDFor(to),
                                               QFileInfo(to.toLocalFile()).completeBaseName());
            });
            return view;
        });
}

QWidget* show(const QUrl& recording) {
    static const PreviewModel::Services services = desktopServices();
    return show(recording, services, [] { return std::make_unique<DefaultAudioOutput>(); });
}

void clearPreparedFiles() {
    const std::filesystem::path folder = preparedFolderPath();
    std::error_code error;
    // symlink_status() doesn't follow links, so a link standing in the folder's place is left
    // alone, as is a folder that doesn't exist.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) return;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        // is_regular_file() follows links, so links are asked for by themselves, which also
        // catches those whose target is gone. remove() deletes the link and not its target;
        // subfolders stay.
        if (entry.is_symlink(error) || entry.is_regular_file(error)) std::filesystem::remove(entry.path(), error);
    }
}

} // namespace PreviewWindow

} // namespace tocka
