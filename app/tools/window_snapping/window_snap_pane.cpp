/*
 * Lays out the snapping settings as a column of cards and keeps them in step with the stored
 * value. Controls write through the controller's settings, and the change notice comes back as a
 * queued refresh instead of a direct call. That refresh updates the layout editors in place while
 * the list of ids is unchanged, and replaces them otherwise. An editor keeps only its layout's id
 * and looks the layout up at each read or edit, so it holds no pointer into the stored list.
 */
#include "app/tools/window_snapping/window_snap_pane.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/hot_key_recorder.h"
#include "app/settings/controls/permission_row.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/text_button.h"
#include "app/settings/controls/toggle.h"
#include "app/shell/hot_key_center.h"
#include "app/tools/window_snapping/window_snap_controller.h"
#include "core/foundation/uuid.h"

namespace tocka {

namespace {

// The view need not end in a null character, so its length is passed along.
QString snapActionTitle(SnapAction action) {
    const std::string_view t = SnapActions::title(action);
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

// A binding to one entry of a map of hot keys: absent reads as none, none removes the entry.
Binding<std::optional<HotKeySpec>> bindSnapKey(ToolSettings<WindowSnapSettings>& settings,
                                               std::map<std::string, HotKeySpec> WindowSnapSettings::*map,
                                               std::string key) {
    Binding<std::optional<HotKeySpec>> binding;
    // The closures outlive this call: they hold the settings by pointer and the key by value, so
    // the settings must outlive every control that uses the binding.
    ToolSettings<WindowSnapSettings>* s = &settings;
    binding.get = [s, map, key]() -> std::optional<HotKeySpec> {
        // One local copy serves both find and end, so the two iterators belong to the same map.
        const WindowSnapSettings value = s->value();
        const auto it = (value.*map).find(key);
        if (it == (value.*map).end()) return std::nullopt;
        return it->second;
    };
    binding.set = [s, map, key](const std::optional<HotKeySpec>& spec) {
        s->update([&](WindowSnapSettings& value) {
            if (spec) (value.*map)[key] = *spec;
            else (value.*map).erase(key);
        });
    };
    // The refresh is queued on `context`: it runs from the event loop after the update has
    // returned, and Qt drops it if `context` is destroyed first.
    binding.observe = [s](QObject* context, std::function<void()> refresh) {
        s->subscribe(context, [context, refresh = std::move(refresh)](const WindowSnapSettings&) {
            QMetaObject::invokeMethod(context, refresh, Qt::QueuedConnection);
        });
    };
    return binding;
}

// Two names for one key meet here: the binding reads and writes the settings map under its own
// key, while `hotKeyID` is the id the hot-key centre knows, which the refusal is asked for under.
HotKeyRecorder* makeSnapRecorder(WindowSnapController& controller, Binding<std::optional<HotKeySpec>> binding,
                                 const QString& name, const std::string& hotKeyID, QWidget* parent) {
    WindowSnapController* c = &controller;
    auto* recorder = new HotKeyRecorder(std::move(binding), name, [c, hotKeyID] { return c->refusal(hotKeyID); }, parent);
    const QString id = QString::fromStdString(hotKeyID);
    // The centre's signal serves every hot key, so each recorder filters by id. With the recorder
    // as context, the connection ends when the recorder is destroyed.
    QObject::connect(&controller.hotKeys(), &HotKeyCenter::resultChanged, recorder, [recorder, id](const QString& changed) {
        if (changed == id) recorder->refresh();
    });
    return recorder;
}

// One editor of a custom layout, found again by its id at every edit.
class LayoutEditor final : public QWidget {
public:
    LayoutEditor(WindowSnapController& controller, std::string id, WindowSnapPane& pane, QWidget* parent)
        : QWidget(parent), controller_(controller), id_(std::move(id)) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);

        auto* first = new QHBoxLayout;
        name_ = new QLineEdit(this);
        name_->setPlaceholderText(QStringLiteral("Name"));
        name_->setAccessibleName(QStringLiteral("Layout name"));
        name_->setMaximumWidth(180);
        // textEdited fires for typing only, not for setText, so a refresh that fills the field
        // does not write the name back to the settings.
        connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
            const std::string next = text.toStdString();
            edit([&](CustomLayout& layout) { layout.name = next; });
        });
        first->addWidget(name_);
        first->addStretch(1);
        const std::string key = id_;
        recorder_ = makeSnapRecorder(controller_, bindSnapKey(controller_.settings, &WindowSnapSettings::layoutHotkeys, key),
                                     QStringLiteral("Layout hotkey"), WindowSnapController::layoutHotKeyID(key), this);
        first->addWidget(recorder_);
        auto* remove = new QToolButton(this);
        remove->setIcon(SymbolIcon::icon("trash"));
        remove->setAutoRaise(true);
        remove->setAccessibleName(QStringLiteral("Delete layout"));
        remove->setToolTip(QStringLiteral("Delete layout"));
        WindowSnapPane* p = &pane;
        // The editor outlives its own click: the pane's rebuild is queued and then uses
        // deleteLater, so `key` stays valid throughout deleteLayout.
        connect(remove, &QToolButton::clicked, this, [p, key] { p->deleteLayout(key); });
        first->addWidget(remove);
        column->addLayout(first);

        auto* second = new QHBoxLayout;
        second->setSpacing(10);
        addPercent(second, QStringLiteral("Left"), &FractionRect::x);
        addPercent(second, QStringLiteral("Top"), &FractionRect::y);
        addPercent(second, QStringLiteral("Width"), &FractionRect::width);
        addPercent(second, QStringLiteral("Height"), &FractionRect::height);
        second->addStretch(1);
        column->addLayout(second);
        column->addWidget(makeDivider(this));
        // Must come last, since it uses the name field, the recorder and all four percent fields.
        refresh();
    }

    // Copies the stored layout into the fields but leaves a focused field alone, so a refresh
    // caused by typing does not disturb the text or cursor. If the layout is gone, the old texts
    // stay until the pane removes the editor.
    void refresh() {
        const std::optional<CustomLayout> layout = current();
        if (!layout) return;
        const QString name = QString::fromStdString(layout->name);
        if (!name_->hasFocus() && name_->text() != name) name_->setText(name);
        const QLocale locale;
        for (auto& [field, member] : percents_) {
            if (field->hasFocus()) continue;
            field->setText(locale.toString(LayoutPercent::shown(layout->rect.*member)));
        }
        recorder_->refresh();
    }

private:
    // Returns a copy of the layout, or none once it has been deleted.
    std::optional<CustomLayout> current() const {
        for (const CustomLayout& layout : controller_.settings.value().layouts)
            if (layout.id == id_) return layout;
        return std::nullopt;
    }

    // Looks the layout up again inside the update, so the change lands on the current list. If the
    // id is no longer there, no layout is altered.
    template <typename Change>
    void edit(Change&& change) {
        controller_.settings.update([&](WindowSnapSettings& s) {
            for (CustomLayout& layout : s.layouts)
                if (layout.id == id_) {
                    change(layout);
                    break;
                }
        });
    }

    // The member pointer lets one function serve all four sides of the rectangle: it selects what
    // the field writes here and what refresh reads back through percents_.
    void addPercent(QHBoxLayout* row, const QString& label, double FractionRect::*member) {
        auto* group = new QHBoxLayout;
        group->setSpacing(4);
        auto* caption = new NoteText(label, this);
        auto* field = new QLineEdit(this);
        field->setFixedWidth(44);
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        field->setAccessibleName(label + QStringLiteral(" percent"));
        caption->setBuddy(field);
        // Commits on Return or loss of focus, not per keystroke, so a half-typed number is never
        // stored.
        connect(field, &QLineEdit::editingFinished, this, [this, field, member] {
            bool ok = false;
            // Parsed with the same default locale that refresh formats with: in a German locale
            // "12,5" reads as 12.5. Text that is no number, such as "abc", leaves the layout as it
            // was, and refresh restores the stored figure.
            const double typed = QLocale().toDouble(field->text().trimmed(), &ok);
            if (ok) edit([&](CustomLayout& layout) { layout.rect.*member = LayoutPercent::stored(typed); });
            // Focus has to go first, because refresh skips a focused field and would leave the
            // typed text standing.
            field->clearFocus();
            refresh();
        });
        group->addWidget(caption);
        group->addWidget(field);
        group->addWidget(new NoteText(QStringLiteral("%"), this));
        row->addLayout(group);
        percents_.push_back({field, member});
    }

    WindowSnapController& controller_;
    // The editor's only link to its layout; it stays right when the layout moves to another place
    // in the list.
    const std::string id_;
    QLineEdit* name_ = nullptr;
    HotKeyRecorder* recorder_ = nullptr;
    std::vector<std::pair<QLineEdit*, double FractionRect::*>> percents_;
};

} // namespace

// The widgets are children of the pane or its cards, so Qt deletes them along with it and the
// pointer members own nothing. The controller must outlive the pane.
WindowSnapPane::WindowSnapPane(WindowSnapController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    WindowSnapController* c = &controller_;

    // 1. What snapping needs here.
    auto* access = new Card(std::nullopt, this);
    access->add(new PermissionRow(
        QStringLiteral("Window manager"),
        QStringLiteral("tocka asks the window manager to move and resize other programs' windows. It only reads a "
                       "window's position and size, and only when you use a snap."),
        [c] { return c->windowManager(); }, {}, access));
    layout->addWidget(access);

    // The action's raw value is both the settings key and the key in actionRecorders_; the hot-key
    // centre gets the id from actionHotKeyID instead.
    auto actionRow = [this](Card* card, SnapAction action) {
        const std::string raw(SnapActions::rawValue(action));
        auto* label = makePlainLabel(snapActionTitle(action), card);
        HotKeyRecorder* recorder =
            makeSnapRecorder(controller_, bindSnapKey(controller_.settings, &WindowSnapSettings::hotkeys, raw),
                             snapActionTitle(action), WindowSnapController::actionHotKeyID(action), card);
        label->setBuddy(recorder->button());
        card->addRow({label, recorder}, 1);
        actionRecorders_[raw] = recorder;
    };

    // 2. Hotkeys.
    auto* keys = new Card(QStringLiteral("Hotkeys"), this);
    keys->add(new NoteText(QStringLiteral("Acts on the front window, on the display that shows most of it. Press a half "
                                          "again to move the window to the next display."),
                           keys));
    // Keep these three the same as the ones refresh checks, or the standard-keys button will show
    // and hide for the wrong rows.
    for (SnapAction action : {SnapAction::leftHalf, SnapAction::rightHalf, SnapAction::maximize}) actionRow(keys, action);
    standardKeys_ = makeTextButton(QStringLiteral("Use Ctrl+Alt+Left, Ctrl+Alt+Right and Ctrl+Alt+Return"), keys);
    connect(standardKeys_, &QPushButton::clicked, this, [c] { c->useDefaultHotkeys(); });
    auto* standardRow = new QHBoxLayout;
    standardRow->addWidget(standardKeys_);
    standardRow->addStretch(1);
    keys->add(standardRow);
    layout->addWidget(keys);

    // 3. More layouts.
    auto* more = new Card(QStringLiteral("More layouts"), this);
    // Relies on allCases opening with the three actions of the card above. With fifteen actions,
    // indexes 3 to 14 give twelve rows.
    for (std::size_t i = 3; i < SnapActions::allCases.size(); ++i) actionRow(more, SnapActions::allCases[i]);
    layout->addWidget(more);

    // 4. Custom layouts.
    auto* custom = new Card(QStringLiteral("Custom layouts"), this);
    custom->add(new NoteText(
        QStringLiteral("Each layout is a rectangle in percent of the screen, measured from its top-left corner."), custom));
    // Stays empty here; rebuildLayouts fills it.
    layoutList_ = new QVBoxLayout;
    layoutList_->setContentsMargins(0, 0, 0, 0);
    layoutList_->setSpacing(10);
    custom->add(layoutList_);
    auto* add = makeTextButton(QStringLiteral("Add Layout"), custom);
    connect(add, &QPushButton::clicked, this, [this] { addLayout(); });
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(add);
    addRow->addStretch(1);
    custom->add(addRow);
    layout->addWidget(custom);

    // 5. Drag to edge.
    auto* drag = new Card(QStringLiteral("Drag to edge"), this);
    drag->add(new Toggle(QStringLiteral("Snap when I drag a window to a screen edge"),
                         bindTool(controller_.settings, &WindowSnapSettings::dragToEdge), drag));
    drag->add(new NoteText(
        QStringLiteral("Drag a window by its title bar to the left or right edge for a half, the top for full screen, "
                       "or a corner for a quarter. A preview shows where it will land; let go to snap. tocka watches "
                       "mouse drags only while this is on."),
        drag));
    layout->addWidget(drag);
    layout->addStretch(1);

    // Queued because a change often starts in a signal handler of an editor that the refresh may
    // replace. Each queued refresh reads the value current when it runs, so several in a row end
    // in the same state.
    controller_.settings.subscribe(this, [this](const WindowSnapSettings&) {
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    });
    refresh();
}

// Gives null for a name that is not an action's raw value.
HotKeyRecorder* WindowSnapPane::actionRecorder(const std::string& rawAction) const {
    const auto it = actionRecorders_.find(rawAction);
    return it == actionRecorders_.end() ? nullptr : it->second;
}

// One key among the three basic actions is enough to hide the standard-keys button: with a key on
// maximise alone, it is gone.
void WindowSnapPane::refresh() {
    const WindowSnapSettings value = controller_.settings.value();
    bool anyBasic = false;
    for (SnapAction action : {SnapAction::leftHalf, SnapAction::rightHalf, SnapAction::maximize})
        anyBasic = anyBasic || value.hotkeys.contains(std::string(SnapActions::rawValue(action)));
    standardKeys_->setVisible(!anyBasic);
    rebuildLayouts();
}

// Compares ids in order. A rename or a new percentage keeps the editors and their focus; an added,
// removed or moved layout replaces them all: from {a, b} to {a, b, c}, two editors go and three
// are made.
void WindowSnapPane::rebuildLayouts() {
    const WindowSnapSettings value = controller_.settings.value();
    std::vector<std::string> ids;
    ids.reserve(value.layouts.size());
    for (const CustomLayout& layout : value.layouts) ids.push_back(layout.id);
    // Also true on a first call without layouts, as both lists are empty. The cast holds because
    // editors_ is filled only below, with LayoutEditor objects.
    if (ids == shownLayoutIDs_) {
        // The same layouts: their fields follow the edit in place.
        for (QWidget* editor : editors_) static_cast<LayoutEditor*>(editor)->refresh();
        return;
    }
    for (QWidget* editor : editors_) {
        // removeWidget only takes the editor out of the layout; it remains a child of the pane
        // until deleteLater takes effect.
        layoutList_->removeWidget(editor);
        editor->deleteLater();
    }
    editors_.clear();
    for (const std::string& id : ids) {
        auto* editor = new LayoutEditor(controller_, id, *this, this);
        layoutList_->addWidget(editor);
        editors_.push_back(editor);
    }
    // Set together with editors_, so both keep the same length and order for the next comparison.
    shownLayoutIDs_ = std::move(ids);
}

// Only changes the settings; the editor appears with the queued refresh. With two layouts stored,
// the new one is "Layout 3". The starting rectangle is centred: 0.1 + 0.8 = 0.9 leaves a tenth
// free on each side.
void WindowSnapPane::addLayout() {
    controller_.settings.update([](WindowSnapSettings& s) {
        s.layouts.push_back(CustomLayout{newUuidText(), "Layout " + std::to_string(s.layouts.size() + 1),
                                         FractionRect{0.1, 0.1, 0.8, 0.8}});
    });
}

// Two changes in a row, so a subscriber can see the key still stored after its layout has gone.
// `id` is read in both, so it must not refer into the settings' own list. An unknown id removes
// nothing.
void WindowSnapPane::deleteLayout(const std::string& id) {
    controller_.settings.update(
        [&](WindowSnapSettings& s) { std::erase_if(s.layouts, [&](const CustomLayout& l) { return l.id == id; }); });
    controller_.settings.update([&](WindowSnapSettings& s) { s.layoutHotkeys.erase(id); });
}

} // namespace tocka
