// Lists chosen from by typing: a blank typed while a list is being searched by its first letters
// goes on with the search, as in the window system's own list boxes, rather than opening the
// list or choosing the row it is on ("Loktube YP" finds that row, open or closed).
#pragma once

// Once for the application: every list box (a non-editable QComboBox) of every window.
void InstallListTypeAhead();
