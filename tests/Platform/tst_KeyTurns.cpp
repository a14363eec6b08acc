#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include "Platform/GuiApplication.h"
#include "Platform/KeyTurns.h"

using namespace Qt::StringLiterals;

namespace {

// Two text fields side by side, each 100 wide, the second for a password: a
// press chooses the one under it, Tab the next, and a key with text types
// into the one with the focus, all as Qt Quick does it.
class Form
{
public:
    Form()
    {
        QQmlComponent component(&m_engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            Window {
                width: 200; height: 50; visible: true
                TextField { width: 100; height: 50; focus: true }
                TextField { x: 100; width: 100; height: 50; echoMode: TextInput.Password }
            })",
            QUrl());
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(m_window, qPrintable(component.errorString()));
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    QQuickWindow *window() const { return m_window.get(); }
    QString text(int field) const
    {
        return m_window->contentItem()->childItems().at(field)->property("text").toString();
    }

private:
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

} // namespace

// Stands in for Qt's AT-SPI bridge as GuiApplication is told its class: it
// filters the application's spontaneous keys, tells its listener of each
// (`heard`, the presses' text), holds it, and answers a while later by a call
// queued to itself, which gives the oldest key held back to its window or
// drops it when the listener takes it (`takes`).
class StandInBridge : public QObject
{
    Q_OBJECT

public:
    // The listener answers this late, as a busy screen reader does.
    static constexpr int LateMs = 20;

    StandInBridge() { qApp->installEventFilter(this); }
    QString takes;
    QString heard;
    int mostHeld = 0;
    // The program stops while this key's press is held, then the answer
    // comes as usual.
    int stallAt = 0;

    bool eventFilter(QObject *target, QEvent *event) override
    {
        if (!event->spontaneous()
            || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->type() == QEvent::KeyPress && key->text().size() == 1 && key->text()[0].isPrint())
            heard += key->text();
        m_held.push_back({target, std::unique_ptr<QKeyEvent>(key->clone())});
        mostHeld = std::max(mostHeld, int(m_held.size()));
        if (key->type() == QEvent::KeyPress && key->key() == stallAt) {
            stallAt = 0;
            QTimer::singleShot(1, [this] {
                QThread::msleep(KeyTurns::BoundTicks * KeyTurns::TickMs + 500);
                answerLater();
            });
        } else {
            answerLater();
        }
        return true;
    }

private Q_SLOTS:
    void answer()
    {
        auto [target, key] = std::move(m_held.front());
        m_held.pop_front();
        if (target && !(key->text().size() == 1 && takes.contains(key->text())))
            QCoreApplication::postEvent(target, key.release());
    }

private:
    void answerLater()
    {
        QTimer::singleShot(LateMs, this,
            [this] { QMetaObject::invokeMethod(this, &StandInBridge::answer, Qt::QueuedConnection); });
    }

    std::deque<std::pair<QPointer<QObject>, std::unique_ptr<QKeyEvent>>> m_held;
};

class tst_KeyTurns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void inputKeepsTheOrderMade_data()
    {
        // What the user does, in one burst: a character is a key pressed and
        // let go, Tab among them; `^` presses the next two keys before
        // letting them go; `<` and `>` click the first and the second field
        // (Qt makes the pointer's move there, stamped with the press's time);
        // `(` and `)` tap them: the move and the press at once, the release
        // 12 ms later; `!` stops the program while the bridge holds the next
        // key.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("takes");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("heard");
        QTest::newRow("keys and clicks interleaved")
            << u"al>pw<x"_s << QString() << QStringList {u"alx"_s, u"pw"_s} << u"alx"_s;
        QTest::newRow("keys and taps interleaved")
            << u"al)pw(x"_s << QString() << QStringList {u"alx"_s, u"pw"_s} << u"alx"_s;
        QTest::newRow("a key the listener takes")
            << u"axb>pw"_s << u"x"_s << QStringList {u"ab"_s, u"pw"_s} << u"axb"_s;
        QTest::newRow("an answer on its way when the bound ends")
            << u"a!^\tpw"_s << QString() << QStringList {u"a"_s, u"pw"_s} << u"a"_s;
    }

    void inputKeepsTheOrderMade()
    {
        QFETCH(QString, input);
        QFETCH(QString, takes);
        QFETCH(QStringList, fields);
        QFETCH(QString, heard);
        Form form;
        StandInBridge bridge;
        bridge.takes = takes;
        bool stall = false;
        const auto key = [&](QEvent::Type type, QChar c) {
            const int code = c == u'\t' ? int(Qt::Key_Tab) : c.toUpper().unicode();
            if (type == QEvent::KeyPress && std::exchange(stall, false))
                bridge.stallAt = code;
            qt_handleKeyEvent(form.window(), type, code, Qt::NoModifier, c);
        };
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input[i];
            if (c == u'<' || c == u'>' || c == u'(' || c == u')') {
                const QPointF at(c == u'<' || c == u'(' ? 50 : 150, 25);
                const QPointF global = form.window()->mapToGlobal(at);
                const bool tap = c == u'(' || c == u')';
                // The system's clock goes on across the rows, as Qt expects.
                static ulong time = 0;
                time += 1000;
                if (tap)
                    qt_handleMouseEvent(
                        form.window(), at, global, {}, Qt::NoButton, QEvent::MouseMove, Qt::NoModifier, time);
                qt_handleMouseEvent(form.window(), at, global, Qt::LeftButton, Qt::LeftButton,
                    QEvent::MouseButtonPress, Qt::NoModifier, time);
                qt_handleMouseEvent(form.window(), at, global, {}, Qt::LeftButton, QEvent::MouseButtonRelease,
                    Qt::NoModifier, time += tap ? 12 : 100);
            } else if (c == u'!') {
                stall = true;
            } else if (c == u'^') {
                const QChar first = input[++i], second = input[++i];
                key(QEvent::KeyPress, first);
                key(QEvent::KeyPress, second);
                key(QEvent::KeyRelease, first);
                key(QEvent::KeyRelease, second);
            } else {
                key(QEvent::KeyPress, c);
                key(QEvent::KeyRelease, c);
            }
        }
        const QString expected = (fields << heard).join(u" | ");
        QTRY_COMPARE((QStringList {form.text(0), form.text(1), bridge.heard}.join(u" | ")), expected);
        // No key is offered before the one ahead of it is back or dropped.
        QCOMPARE(bridge.mostHeld, 1);
    }
};

int main(int argc, char *argv[])
{
    GuiApplication app(argc, argv, "StandInBridge");
    tst_KeyTurns test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_KeyTurns.moc"
