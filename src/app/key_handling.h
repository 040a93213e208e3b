#pragma once

/// One look at the keyboard: Esc sets quitRequested, F2 newtonRequested (or
/// the refusal message with one class).
void pollIterationKeys();
/// "Press any key to continue..." on row 24 until a key; rows 23, 24 blanked.
void waitForAnyKey();
/// "Press Enter key to continue..." at row 24, column 49 until Enter.
void waitForEnterKey();
