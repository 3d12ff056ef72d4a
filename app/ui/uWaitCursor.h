// Nesting hourglass: the default cursor returns 200 ms after the outermost end.
#pragma once

void BeginWaitCursor();
void EndWaitCursor();
int WaitCursorCount();
bool WaitCursorShown();        // the hourglass is the screen cursor
bool WaitCursorRestorePending();  // the 200 ms restore timer runs
void WaitCursorTimerFired();   // what the restore timer does when it fires
