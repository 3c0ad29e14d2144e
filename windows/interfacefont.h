// On Windows, the interface font that every window of the program is drawn in. Windows names its
// interface font, and its font matcher maps the name to a face; where that face is not installed
// it takes whatever it has first. Under Wine without its own fonts that is a serif, in which
// "Nächster Zeittakt" does not fit its button. There an installed sans-serif stands in, at the
// same size. (fontconfig, elsewhere, maps every name to another by design, and its choice stays.)
#pragma once

namespace interfacefont {

// Keeps the application's font a sans-serif where the face Windows names is missing. Before the
// first window is made.
void install();

} // namespace interfacefont
