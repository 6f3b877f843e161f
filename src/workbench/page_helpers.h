// What the workbench and its tool pages build their controls with.
#pragma once

#include <QString>

namespace workbench {

/// Twips as pixels, at the 15 twips per pixel the windows' sizes were drawn for.
inline int px(int twips) { return twips / 15; }

/// w with its object name (by which the scripted tests and the help find it)
/// and, when one is given, its tool tip.
template <class W>
W* named(W* w, const QString& name, const QString& tip = QString())
{
    w->setObjectName(name);
    if (!tip.isEmpty())
        w->setToolTip(tip);
    return w;
}

} // namespace workbench
