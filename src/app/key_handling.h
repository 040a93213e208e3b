#pragma once

/// What the key poll of a pass asks for.
struct KeyRequest {
    bool quit = false;    ///< Esc: end the loop after this pass
    bool newton = false;  ///< an accepted F2: a Newton-Raphson phase
};

/// One look at the keyboard during the loop. F2 is accepted only when
/// newtonAllowed (at least two classes); otherwise it gets the refusal
/// message and a key, which is swallowed. FIDELITY 38
KeyRequest pollIterationKeys(bool newtonAllowed);
/// "Press any key to continue..." on row 24 until a key; rows 23, 24 blanked.
void waitForAnyKey();
/// "Press Enter key to continue..." at row 24, column 49 until Enter.
void waitForEnterKey();
