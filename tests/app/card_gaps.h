#pragma once
// The space between the cards of a settings pane, as laid out: the vertical gaps between its
// visible cards (the pane's own, not cards inside cards), top to bottom. The pane's layout is
// brought up to date first: a card just shown may still wait for its place in a posted relayout.

#include <algorithm>
#include <vector>

#include <QLayout>
#include <QWidget>

#include "app/settings/controls/card.h"

namespace tocka::testing {

inline std::vector<int> cardGaps(QWidget& pane) {
    if (QLayout* layout = pane.layout()) layout->activate();
    std::vector<const Card*> cards;
    for (const Card* card : pane.findChildren<Card*>(Qt::FindDirectChildrenOnly))
        if (card->isVisible()) cards.push_back(card);
    std::sort(cards.begin(), cards.end(), [](const Card* a, const Card* b) { return a->y() < b->y(); });
    std::vector<int> gaps;
    for (std::size_t i = 1; i < cards.size(); ++i) gaps.push_back(cards[i]->y() - cards[i - 1]->geometry().bottom() - 1);
    return gaps;
}

} // namespace tocka::testing
