#pragma once

/// The title box, then "Press any key to continue...".
void showTitleBox();
/// The whole setup dialogue; ends the run quietly on an answer below 1.
void runSetupDialogue();
