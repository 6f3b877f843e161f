// F1: the help of the window, or of the part of it, the user is in. A window
// names its help with setHelpKey; F1 runs the help of the widget with the
// keyboard focus or, when that names none, of the nearest of its parents
// that does (a dialog without a topic of its own gets the help of the window
// that opened it).
//
//   ui::setHelpKey(this, [] { showReferenceHelp(90); });
#pragma once

#include <functional>

class QWidget;

namespace ui {

/// What F1 does inside w; an empty function takes it back. Forgotten when w goes.
void setHelpKey(QWidget* w, std::function<void()> show);

/// Runs the help F1 gives in w: its own or the nearest parent's. False when
/// neither w nor any of its parents names one.
bool showHelpFor(QWidget* w);

/// Makes F1 work in every window of the application (once is enough).
void installHelpKey();

}  // namespace ui
