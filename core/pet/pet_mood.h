#pragma once
// The companion's moods, in their declared order.

namespace tocka {

enum class PetMood { idle, bounce, wink, excited, dozing, surprised, love, dizzy, celebrate, yawn };

} // namespace tocka
