// Number boxes: a double click on a number takes the whole of it, its sign too, as a desktop's
// own edit boxes take the word up to the blanks: "-9" double-clicked and typed over with 3 is 3,
// not -3.
#pragma once

// Once for the application: every spin box of every window.
void InstallWholeNumberDoubleClick();
