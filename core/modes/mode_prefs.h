#pragma once
// How the nine mode fields read from and write into the preferences. A mode switch reads the
// current values, lets the mode state work out the changes, and writes them into a copy of the
// preferences that is then assigned once.
//
// The ripple preset is the one field that is not a plain member: it reads as the raw value of
// the first preset whose look the ripple has ("default", "subtle", "recording", "playful";
// colours not compared), or, when no preset matches, as the compact JSON text of the whole
// ripple record, colours included, so a custom look can be put back exactly.

#include "core/modes/mode_field.h"
#include "core/prefs/prefs.h"

namespace tocka::ModePrefs {

// One value per field, in case order. The ripple preset is missing only when the ripple record
// cannot be written as JSON (a size that is not finite, say); a mode that sets it then saves
// nothing for it and clearing leaves the preset in place.
ModeFieldValues currentModeValues(const Prefs& prefs);

// Writes each change into `prefs`, each on its own:
// - a volume field with a number: clamped to 0...1 (negative and NaN give 0, above 1 gives 1);
// - a flag field with a flag: as it is;
// - the ripple preset with a preset's raw value: that preset's look with the current three
//   colours kept; with any other text: the text read as a whole ripple record (colours
//   included), and the ripple left as it was when it does not read;
// - a value of another case than the field's (a number for a flag) is ignored.
void applyModeValues(const ModeFieldValues& changes, Prefs& prefs);

} // namespace tocka::ModePrefs
