#pragma once
// SyntheticKeys for tests and headless runs: records what was posted and typed, in one list so
// that tests see the order; the keymap is a table the test sets.

#include <vector>

#include <QMap>

#include "platform/ports/synthetic_keys.h"

namespace tocka {

class FakeSyntheticKeys final : public SyntheticKeys {
public:
    // One postKey() or typeText() call.
    struct Post {
        int evdevCode = 0; // 0 for typed text
        KeyModifiers modifiers;
        int count = 0;
        QString text; // typed text

        bool operator==(const Post&) const = default;
    };

    Availability available() const override { return availability_; }
    bool postKey(int evdevCode, const KeyModifiers& modifiers, int count) override;
    TypingResult typeText(const QString& text) override;
    QList<int> keysTyping(const QString& character) override { return keymap_.value(character); }
    bool keyHeld() override { return keyHeld_; }

    void setAvailability(Availability availability) { availability_ = std::move(availability); }
    // The keys typing each character without modifiers.
    void setKeymap(QMap<QString, QList<int>> keymap) { keymap_ = std::move(keymap); }
    // Characters typeText() cannot type.
    void setUntypable(const QString& characters) { untypable_ = characters; }
    // Whether keyHeld() says a key other than a modifier is down.
    void setKeyHeld(bool held) { keyHeld_ = held; }
    const std::vector<Post>& posts() const { return posts_; }
    void clearPosts() { posts_.clear(); }

private:
    Availability availability_;
    QMap<QString, QList<int>> keymap_;
    QString untypable_;
    bool keyHeld_ = false;
    std::vector<Post> posts_;
};

} // namespace tocka
