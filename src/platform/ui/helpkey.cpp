// The help key: one filter on the application sees F1 before any widget
// does, so it works in every window, modal dialogs and message boxes
// included, without each window handling the key.
#include "platform/ui/helpkey.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QWidget>

namespace ui {

namespace {

QHash<const QWidget*, std::function<void()>>& helpOf()
{
    static QHash<const QWidget*, std::function<void()>> map;
    return map;
}

class HelpKeyFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        return showHelpFor(static_cast<QWidget*>(watched));
    }
};

}  // namespace

void setHelpKey(QWidget* w, std::function<void()> show)
{
    if (!w)
        return;
    if (!show) {
        helpOf().remove(w);
        return;
    }
    if (!helpOf().contains(w))
        QObject::connect(w, &QObject::destroyed, [w] { helpOf().remove(w); });
    helpOf().insert(w, std::move(show));
}

bool showHelpFor(QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        const auto it = helpOf().constFind(w);
        if (it != helpOf().cend()) {
            const std::function<void()> show = it.value();   // the help may close w
            show();
            return true;
        }
    }
    return false;
}

void installHelpKey()
{
    static QObject* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new HelpKeyFilter(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace ui
