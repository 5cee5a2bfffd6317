#pragma once
// The word an edit box shows when its length limit refused what the operator typed or
// pasted (text 90049, in the language loaded), installed for every box of the program.

namespace fdclient {

void InstallEditLimitWord();

}  // namespace fdclient
