#include "app/tools/stand_in_tools.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace tocka {

QWidget* makeStandInPane(const std::string& title) {
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    auto* label = new QLabel(QString::fromStdString(title) + QStringLiteral(" is not available in this version yet."));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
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

TOCKA_DEFINE_STAND_IN_TOOL(StorageCleanupTool, "storage-cleanup", "Storage Cleanup", "internaldrive",
                           "Find space taken by caches, build leftovers and old installers. Items only ever move "
                           "to the Trash.",
                           ToolCategory::system)

#undef TOCKA_DEFINE_STAND_IN_TOOL

// Each controller keeps its tool's settings box under its tool's id.
#define TOCKA_DEFINE_STAND_IN_CONTROLLER(Type, toolId)                                           \
    Type::Type() : StandInController(toolId) {}                                                  \
    Type& Type::shared() {                                                                       \
        static Type* controller = new Type();                                                    \
        return *controller;                                                                      \
    }


#undef TOCKA_DEFINE_STAND_IN_CONTROLLER

} // namespace tocka
