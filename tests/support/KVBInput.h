#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

#include <functional>

// Input as a user gives it: mouse clicks and key presses delivered to the window at an item's
// place, once the item is laid out and visible and the window has drawn it; message boxes and
// file dialogs (real widgets, shown modally) answered by clicking their buttons and typing into
// their fields. Every helper returns an empty string on success, otherwise what went wrong;
// KVB_INPUT fails the running test with it.

#define KVB_INPUT(call)                                   \
    do                                                    \
    {                                                     \
        const QString kvbInputError = (call);             \
        if (!kvbInputError.isEmpty())                     \
            QFAIL(qPrintable(kvbInputError));             \
    } while (false)

namespace KVBInput {

constexpr int kItemTimeout = 20000;

// The item of that object name at or below `root` through the visual tree, visible ones first
// (a page keeps hidden copies of some controls); null when there is none.
inline QQuickItem* find(QQuickItem* root, const QString& objectName, bool visibleOnly = false)
{
    if (!root || (visibleOnly && !root->isVisible()))
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = find(child, objectName, visibleOnly))
            return found;
    return nullptr;
}

inline QQuickItem* find(QQuickWindow* window, const QString& objectName)
{
    QQuickItem* found = find(window->contentItem(), objectName, true);
    return found ? found : find(window->contentItem(), objectName, false);
}

// Waits until the window has swapped a frame drawn after now. The frame is asked for again every
// second until `timeout`: on a loaded machine a single request once went unanswered for 5 s.
// With the threaded render loop the window announces its frames from the render thread: the
// announcement is queued to a receiver of this thread, so that nothing here is touched by the
// render thread, and a late one is dropped with the receiver (a signal spy, which records in the
// emitting thread, raced with its own reading and destruction here).
inline bool waitForFrame(QQuickWindow* window, int timeout = 20000)
{
    int swapped = 0;
    QObject receiver;
    QObject::connect(window, &QQuickWindow::frameSwapped, &receiver, [&swapped] { ++swapped; }, Qt::QueuedConnection);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeout)
    {
        window->update();
        const int slice = static_cast<int>(qMin<qint64>(1000, qMax<qint64>(1, timeout - waited.elapsed())));
        if (QTest::qWaitFor([&swapped] { return swapped > 0; }, slice))
            return true;
    }
    return swapped > 0;
}

inline bool shownInWindow(QQuickItem* item)
{
    for (QQuickItem* it = item; it; it = it->parentItem())
        if (!it->isVisible() || it->opacity() <= 0.0)
            return false;
    return item->window() && item->width() > 0 && item->height() > 0;
}

// The nearest enclosing Flickable (ScrollView, ListView...), or null.
inline QQuickItem* enclosingFlickable(QQuickItem* item)
{
    for (QQuickItem* it = item->parentItem(); it; it = it->parentItem())
        if (it->inherits("QQuickFlickable"))
            return it;
    return nullptr;
}

inline QRectF sceneRect(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// One turn of the mouse wheel over the item's centre, away from the user (up) when positive.
inline void wheel(QQuickWindow* window, QQuickItem* over, int notches)
{
    const QPointF at = over->mapToScene(QPointF(over->width() / 2, over->height() / 2));
    QWheelEvent event(at, window->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &event);
}

// Scrolls the item's enclosing views with the mouse wheel over them until its centre lies
// inside each of them and inside the window.
inline QString scrollIntoView(QQuickWindow* window, QQuickItem* item)
{
    for (QQuickItem* view = enclosingFlickable(item); view; view = enclosingFlickable(view))
    {
        for (int turn = 0; turn < 60; ++turn)
        {
            const QRectF shown = sceneRect(view);
            const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            if (shown.contains(centre))
                break;
            const int direction = centre.y() > shown.bottom() || centre.x() > shown.right() ? -1 : 1;
            wheel(window, view, direction);
            // The view moves by a flick: wait until it has settled.
            (void)QTest::qWaitFor([view] { return !view->property("moving").toBool(); }, 5000);
            QTest::qWait(20);
        }
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        if (!sceneRect(view).contains(centre))
            return QStringLiteral("%1 cannot be scrolled into view").arg(item->objectName());
    }
    return QString();
}

// Waits until the item is shown (and enabled, when asked), brings it into view and waits for a
// frame; the item's centre in window coordinates goes to `centre`.
inline QString prepare(QQuickWindow* window, QQuickItem* item, QPoint& centre, bool needEnabled = true)
{
    if (!item)
        return QStringLiteral("no such item");
    const QString name = item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                       : item->objectName();
    QPointer<QQuickItem> guard(item);
    (void)QTest::qWaitFor([&] { return !guard || (shownInWindow(guard) && (!needEnabled || guard->isEnabled())); },
                    kItemTimeout);
    if (!guard)
        return name + QStringLiteral(" went away");
    if (!shownInWindow(item))
        return name + QStringLiteral(" is not shown");
    if (needEnabled && !item->isEnabled())
        return name + QStringLiteral(" is disabled");
    const QString scrolled = scrollIntoView(window, item);
    if (!scrolled.isEmpty())
        return scrolled;
    // A click into a window gives it the keyboard under a window manager; without one (Xvfb)
    // a closed message box leaves no window active.
    if (QGuiApplication::focusWindow() != window)
    {
        window->requestActivate();
        if (!QTest::qWaitForWindowActive(window))
            return QStringLiteral("the window cannot be activated");
    }
    if (!waitForFrame(window))
        return QStringLiteral("the window drew no frame");
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    if (!QRectF(0, 0, window->width(), window->height()).contains(at))
        return name + QStringLiteral(" lies outside the window");
    centre = at.toPoint();
    return QString();
}

// A left click at the item's centre.
inline QString click(QQuickWindow* window, QQuickItem* item)
{
    QPoint centre;
    const QString error = prepare(window, item, centre);
    if (!error.isEmpty())
        return error;
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
    return QString();
}

inline QString click(QQuickWindow* window, const QString& objectName)
{
    QQuickItem* item = nullptr;
    (void)QTest::qWaitFor([&] { return (item = find(window, objectName)) != nullptr; }, kItemTimeout);
    if (!item)
        return QStringLiteral("no item named ") + objectName;
    const QString error = click(window, item);
    return error.isEmpty() ? error : objectName + QStringLiteral(": ") + error;
}

// Clicks into a text field, replaces its text by `text` as typed (a line feed as Return) and
// presses Return.
inline QString typeInto(QQuickWindow* window, QQuickItem* field, const QString& text, bool pressReturn = true)
{
    const QString error = click(window, field);
    if (!error.isEmpty())
        return error;
    if (!QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 5000))
        return field->objectName() + QStringLiteral(" took no keyboard focus");
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Delete);
    for (const QChar character : text)
    {
        if (character == QLatin1Char('\n'))
            QTest::keyClick(window, Qt::Key_Return);
        else
            QTest::keyClick(window, character.toLatin1());
    }
    if (pressReturn)
        QTest::keyClick(window, Qt::Key_Return);
    return QString();
}

// Opens the combo box (a QtQuick.Controls ComboBox) by a click and clicks the entry of that
// text in its list.
inline QString chooseInCombo(QQuickWindow* window, QQuickItem* combo, const QString& entry)
{
    const QString error = click(window, combo);
    if (!error.isEmpty())
        return error;
    QObject* popup = combo->property("popup").value<QObject*>();
    if (!popup)
        return QStringLiteral("the combo box has no list");
    if (!QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, 5000))
        return QStringLiteral("the combo box's list did not open");
    QQuickItem* list = popup->property("contentItem").value<QQuickItem*>();
    QQuickItem* listContent = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
    if (!listContent)
        return QStringLiteral("the combo box's list has no entries");
    QQuickItem* target = nullptr;
    QStringList seen;
    for (QQuickItem* delegate : listContent->childItems())
    {
        const QString text = delegate->property("text").toString();
        seen << text;
        if (text == entry)
            target = delegate;
    }
    if (!target)
        return QStringLiteral("no entry \"%1\" in the list (%2)").arg(entry, seen.join(QStringLiteral(", ")));
    const QString clicked = click(window, target);
    if (!clicked.isEmpty())
        return clicked;
    if (!QTest::qWaitFor([&] { return !popup->property("visible").toBool(); }, 5000))
        return QStringLiteral("the combo box's list stayed open");
    return QString();
}

// Answers the modal message boxes and file dialogs the program opens, in the order they are
// expected: a box by a click on its button, a file dialog by a click into its name field, the
// path typed there and Return. A box nobody expects is answered with its Escape button and
// recorded, so that a test sees it instead of hanging.
class CDialogAnswers : public QObject
{
public:
    struct sAnswer
    {
        bool File = false;
        QMessageBox::StandardButton Button = QMessageBox::NoButton;
        QString Path;
    };

    CDialogAnswers()
    {
        m_Timer.setInterval(50);
        QObject::connect(&m_Timer, &QTimer::timeout, this, [this] { poll(); });
        m_Timer.start();
    }

    void answerBox(QMessageBox::StandardButton button) { m_Pending << sAnswer{false, button, QString()}; }
    void answerFile(const QString& path) { m_Pending << sAnswer{true, QMessageBox::NoButton, path}; }
    // An empty path: the dialog's Cancel.
    void cancelFile() { m_Pending << sAnswer{true, QMessageBox::Cancel, QString()}; }

    bool allAnswered(int timeout = kItemTimeout)
    {
        return QTest::qWaitFor([this] { return m_Pending.isEmpty() && !m_Busy; }, timeout);
    }
    int pendingCount() const { return m_Pending.size(); }
    // The texts of the boxes and the captions of the dialogs answered, in order.
    const QStringList& answered() const { return m_Answered; }
    const QStringList& unexpected() const { return m_Unexpected; }
    void clear()
    {
        m_Pending.clear();
        m_Answered.clear();
        m_Unexpected.clear();
    }

private:
    static QWidget* shownDialog()
    {
        if (QWidget* modal = QApplication::activeModalWidget())
            if (modal->isVisible())
                return modal;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && (qobject_cast<QMessageBox*>(widget) || qobject_cast<QFileDialog*>(widget)))
                return widget;
        return nullptr;
    }

    static QString describe(QWidget* dialog)
    {
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            return box->text();
        return dialog->windowTitle();
    }

    void poll()
    {
        if (m_Busy)
            return;
        QWidget* dialog = shownDialog();
        if (!dialog)
        {
            m_UnexpectedSince = 0;
            return;
        }
        // Work is done from the event loop after this slot has returned: a click may start
        // another modal loop, in which this timer has to fire again.
        auto* box = qobject_cast<QMessageBox*>(dialog);
        auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
        if (!m_Pending.isEmpty() && ((box && !m_Pending.first().File) || (fileDialog && m_Pending.first().File)))
        {
            const sAnswer answer = m_Pending.takeFirst();
            m_Answered << describe(dialog);
            m_Busy = true;
            QPointer<QWidget> guard(dialog);
            QTimer::singleShot(0, this, [this, guard, answer] {
                if (guard)
                    perform(guard, answer);
                m_Busy = false;
            });
            return;
        }
        // Shown for a second with no answer for it: unexpected.
        if (++m_UnexpectedSince < 20)
            return;
        m_UnexpectedSince = 0;
        m_Unexpected << describe(dialog);
        m_Busy = true;
        QPointer<QWidget> guard(dialog);
        QTimer::singleShot(0, this, [this, guard] {
            if (auto* shown = qobject_cast<QMessageBox*>(guard.data()))
            {
                QAbstractButton* escape = shown->escapeButton() ? shown->escapeButton() : shown->buttons().value(0);
                if (escape)
                    QTest::mouseClick(escape, Qt::LeftButton);
            }
            else if (auto* shown = qobject_cast<QDialog*>(guard.data()))
            {
                shown->reject();
            }
            m_Busy = false;
        });
    }

    void perform(QWidget* dialog, const sAnswer& answer)
    {
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
        {
            QAbstractButton* button = box->button(answer.Button);
            if (!button)
            {
                m_Unexpected << QStringLiteral("box \"%1\" has no such button").arg(box->text());
                box->reject();
                return;
            }
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
            return;
        }
        auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
        if (answer.Button == QMessageBox::Cancel)
        {
            QTest::keyClick(fileDialog, Qt::Key_Escape);
            return;
        }
        auto* name = fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name)
        {
            m_Unexpected << QStringLiteral("file dialog without a name field");
            fileDialog->reject();
            return;
        }
        // Without a window manager the dialog may have no keyboard focus: a click into the
        // field first.
        // While the dialog fills its file model it may still put its proposed name into the
        // field (selected, so that the next key replaces it): typed again until it holds.
        QPointer<QFileDialog> guard(fileDialog);
        for (int attempt = 0; attempt < 5 && guard && name->text() != answer.Path; ++attempt)
        {
            QTest::mouseClick(name, Qt::LeftButton, Qt::NoModifier, name->rect().center());
            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(name, Qt::Key_Delete);
            QTest::keyClicks(name, answer.Path);
            QTest::qWait(200);
        }
        if (!guard)
            return;
        if (name->text() != answer.Path)
        {
            m_Unexpected << QStringLiteral("the file dialog's name field holds \"%1\"").arg(name->text());
            fileDialog->reject();
            return;
        }
        // The dialog's file model fills asynchronously, and its Open or Save button stays
        // disabled (Return does nothing) until the model knows the typed file; the completer's
        // list may take a Return too.
        QPointer<QPushButton> accept;
        if (auto* buttons = fileDialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
            for (QAbstractButton* button : buttons->buttons())
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    accept = qobject_cast<QPushButton*>(button);
        (void)QTest::qWaitFor([&] { return !accept || accept->isEnabled(); }, 10000);
        for (int attempt = 0; attempt < 10 && guard && guard->isVisible(); ++attempt)
        {
            // A question the dialog asks on Return (replace the file?) runs its own loop inside
            // the key press: answered from there, and its answer decides what the dialog does.
            const int dialogsBefore = m_Answered.size() + m_Unexpected.size();
            m_Busy = false;
            QTest::keyClick(name, Qt::Key_Return);
            m_Busy = true;
            if (m_Answered.size() + m_Unexpected.size() != dialogsBefore)
                return;
            (void)QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }, 1000);
        }
        if (guard && guard->isVisible())
            m_Unexpected << QStringLiteral("file dialog \"%1\" did not take \"%2\"").arg(guard->windowTitle(), answer.Path);
    }

    QTimer m_Timer;
    QList<sAnswer> m_Pending;
    QStringList m_Answered;
    QStringList m_Unexpected;
    bool m_Busy = false;
    int m_UnexpectedSince = 0;
};

} // namespace KVBInput
