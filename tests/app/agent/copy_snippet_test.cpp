#include "app/tools/ai/copy_snippet.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tocka::copy_snippet_test {

// A snippet is as tall as its text wrapped at the width it is given, whether that is one short
// line, one line that wraps, or many lines; the page below it takes the rest.
TEST(CopySnippetLayout, TheBoxHugsItsWrappedText) {
    struct Case {
        const char* name;
        QString text;
        int width;
    };
    const QString toml =
        QStringLiteral(R"(notify = ["/bin/sh", "-c", "xdg-open 'tocka://agent?agent=codex&event=stop'", "tocka"])");
    const std::vector<Case> cases{
        {"one short line", QStringLiteral("claude mcp add tocka"), 500},
        {"a line that wraps", toml, 320},
        {"many lines", QStringLiteral("{\n  \"a\" : 1,\n  \"b\" : 2,\n  \"c\" : 3\n}"), 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        auto* snippet = new CopySnippet(QStringLiteral("config.toml"), c.text, nullptr, &page);
        layout->addWidget(snippet);
        layout->addStretch(1);
        page.resize(c.width, 700);
        page.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

        QLabel* label = snippet->textLabel();
        QWidget* box = label->parentWidget();
        const int wrapped = label->heightForWidth(label->width());
        ASSERT_GT(wrapped, 0);
        EXPECT_EQ(label->height(), wrapped);
        EXPECT_EQ(box->height(), wrapped + 2 * CopySnippet::kPadding);
        EXPECT_EQ(box->width(), page.contentsRect().width() - layout->contentsMargins().left() -
                                    layout->contentsMargins().right());
    }
}

} // namespace tocka::copy_snippet_test
