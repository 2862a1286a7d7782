#include "app/tools/stand_in_tools.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace tocka {

// The pane is returned without a parent, so the caller has to take ownership of it; the label and
// layout go with it.
QWidget* makeStandInPane(const std::string& title) {
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    auto* label = new QLabel(QString::fromStdString(title) + QStringLiteral(" is not available in this version yet."));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    // Keeps the line at the top when the pane is taller than its text.
    layout->addStretch();
    return pane;
}

// The shared instance lives until the process ends.
#define TOCKA_DEFINE_STAND_IN_TOOL(Type, ...)                                                    \
    Type::Type() : Base(ToolIdentity{__VA_ARGS__}) {}                                            \
    Type& Type::shared() {                                                                       \
        static Type* tool = new Type();                                                          \
        return *tool;                                                                            \
    }

// The arguments after the type fill a ToolIdentity by position, so their order must follow that
// struct. The base of CursorSpotlightTool also uses the identity's id to open its settings box.
TOCKA_DEFINE_STAND_IN_TOOL(CursorSpotlightTool, "cursor-spotlight", "Cursor spotlight", "smallcircle.filled.circle",
                           "Dim everything except the area around your cursor; it shows in recordings.",
                           ToolCategory::capture)
TOCKA_DEFINE_STAND_IN_TOOL(AppUninstallerTool, "app-uninstaller", "App Uninstaller", "xmark.bin",
                           "Drop an app to move it to the Trash, with the files it leaves behind.",
                           ToolCategory::utilities)

#undef TOCKA_DEFINE_STAND_IN_TOOL

// Each controller keeps its tool's settings box under its tool's id.
#define TOCKA_DEFINE_STAND_IN_CONTROLLER(Type, toolId)                                           \
    Type::Type() : StandInController(toolId) {}                                                  \
    Type& Type::shared() {                                                                       \
        static Type* controller = new Type();                                                    \
        return *controller;                                                                      \
    }

TOCKA_DEFINE_STAND_IN_CONTROLLER(MenuBarTidyController, "menu-bar-tidy")
TOCKA_DEFINE_STAND_IN_CONTROLLER(NotchPanelController, "notch-panel")

#undef TOCKA_DEFINE_STAND_IN_CONTROLLER

} // namespace tocka
