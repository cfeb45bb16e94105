/*
 * Checks the log view's data path: a message object, the list model that holds such messages, and
 * the proxy that hides rows by level and text. The tests append entries to the list and read them
 * back through the model interface, directly or through the proxy, as a view would. Signal spies
 * confirm that changes are announced once and that calls without effect stay silent. Levels and
 * roles are partly written as plain numbers, which pins their values.
 */
#include <QSignalSpy>
#include <QtTest>

#include "CLogFilterProxyModel.h"
#include "CLogMessage.h"
#include "CLogMessageList.h"

namespace
{
// The default time is fixed and has 89 milliseconds, so the timestamp text can be compared
// exactly, including the padded zero in .089.
QSharedPointer<CLogMessage> entry(CLogMessage::eLevel level, const QString& text,
                                  const QDateTime& time = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)))
{
    return QSharedPointer<CLogMessage>::create(level, text, time);
}

// Uses only the general model interface, so the same helper reads the list or the proxy, in row
// order.
QStringList shownMessages(const QAbstractItemModel& model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.data(model.index(row, 0), CLogMessageList::MessageRole).toString();
    return texts;
}
} // namespace

class tst_CLogMessageList : public QObject
{
    Q_OBJECT

private slots:
    void levelTexts();
    void messageSignalsOnlyOnChange();
    void roles();
    void appendAnnouncesRows();
    void filter_data();
    void filter();
    void minLevelSignalsAndRefilters();
    void filterFollowsNewRows();
    void noSourceShowsNothing();
};

void tst_CLogMessageList::levelTexts()
{
    QCOMPARE(CLogMessage::levelText(QtDebugMsg), QStringLiteral("DEBUG"));
    QCOMPARE(CLogMessage::levelText(QtInfoMsg), QStringLiteral("INFO"));
    QCOMPARE(CLogMessage::levelText(QtWarningMsg), QStringLiteral("WARN"));
    QCOMPARE(CLogMessage::levelText(QtCriticalMsg), QStringLiteral("CRIT"));
    QCOMPARE(CLogMessage::levelText(QtFatalMsg), QStringLiteral("FATAL"));
    QCOMPARE(CLogMessage::levelFromMsgType(QtDebugMsg), CLogMessage::DEBUG);
    // Qt numbers its types in another order, with QtInfoMsg as 4 and QtFatalMsg as 3, so a plain
    // cast would give wrong levels.
    QCOMPARE(CLogMessage::levelFromMsgType(QtInfoMsg), CLogMessage::INFO);
    QCOMPARE(CLogMessage::levelFromMsgType(QtWarningMsg), CLogMessage::WARNING);
    QCOMPARE(CLogMessage::levelFromMsgType(QtCriticalMsg), CLogMessage::CRITICAL);
    QCOMPARE(CLogMessage::levelFromMsgType(QtFatalMsg), CLogMessage::FATAL);
    QCOMPARE(int(CLogMessage::FATAL), 4);
    // A value outside the enum yields an empty text.
    QCOMPARE(CLogMessage::levelText(static_cast<CLogMessage::eLevel>(9)), QString());
}

void tst_CLogMessageList::messageSignalsOnlyOnChange()
{
    CLogMessage message;
    QSignalSpy level(&message, &CLogMessage::LevelChanged);
    QSignalSpy time(&message, &CLogMessage::TimestampChanged);
    QSignalSpy text(&message, &CLogMessage::MessageChanged);
    const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5, 6));

    // Each setter is called twice with the same value and must signal once. This also requires
    // that a new message does not start out as WARNING, or the first call would be silent too.
    message.setLevel(CLogMessage::WARNING);
    message.setLevel(CLogMessage::WARNING);
    message.setTimestamp(t);
    message.setTimestamp(t);
    message.setMessage(QStringLiteral("a"));
    message.setMessage(QStringLiteral("a"));
    QCOMPARE(level.count(), 1);
    QCOMPARE(time.count(), 1);
    QCOMPARE(text.count(), 1);
    QCOMPARE(message.property("Level").toInt(), int(CLogMessage::WARNING));
    QCOMPARE(message.property("Timestamp").toDateTime(), t);
    QCOMPARE(message.property("Message").toString(), QStringLiteral("a"));
}

void tst_CLogMessageList::roles()
{
    CLogMessageList list;
    const QHash<int, QByteArray> names = list.roleNames();
    QCOMPARE(names.size(), 3);
    // The numbers are fixed as well as the names, since the checks below ask for data by role
    // number.
    QCOMPARE(names.value(1), QByteArray("timestamp"));
    QCOMPARE(names.value(2), QByteArray("level"));
    QCOMPARE(names.value(3), QByteArray("message"));

    list.append(entry(CLogMessage::CRITICAL, QStringLiteral("Disk full")));
    QCOMPARE(list.rowCount(), 1);
    const QModelIndex index = list.index(0, 0);
    QCOMPARE(list.data(index, 1).toString(), QStringLiteral("2026-03-04T05:06:07.089"));
    QCOMPARE(list.data(index, 2).toInt(), 3);
    QCOMPARE(list.data(index, 3).toString(), QStringLiteral("Disk full"));
    // Four ways to ask for nothing: a role the list doesn't serve, a number past the last role, a
    // row past the end and an invalid index. Each must give an invalid value.
    QVERIFY(!list.data(index, Qt::DisplayRole).isValid());
    QVERIFY(!list.data(index, 4).isValid());
    QVERIFY(!list.data(list.index(1, 0), 3).isValid());
    QVERIFY(!list.data(QModelIndex(), 3).isValid());
}

void tst_CLogMessageList::appendAnnouncesRows()
{
    CLogMessageList list;
    QSignalSpy about(&list, &QAbstractItemModel::rowsAboutToBeInserted);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    list.append(entry(CLogMessage::INFO, QStringLiteral("one")));
    list.append(entry(CLogMessage::INFO, QStringLiteral("one")));
    // A null pointer adds no row and announces nothing, while the repeated text above is kept as a
    // row of its own.
    list.append(QSharedPointer<CLogMessage>());
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(about.count(), 2);
    QCOMPARE(inserted.count(), 2);
    // Arguments 1 and 2 of the signal are the first and last new row; the second append adds just
    // row 1.
    QCOMPARE(inserted.at(1).at(1).toInt(), 1);
    QCOMPARE(inserted.at(1).at(2).toInt(), 1);
}

void tst_CLogMessageList::filter_data()
{
    QTest::addColumn<int>("minLevel");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // The position of each text equals the level that filter() gives it, from 0 for DEBUG to 4 for
    // FATAL. So all.mid(2) is what a minimum level of 2 lets through.
    const QStringList all{"Start KVBTool application", "Select your instrument.", "Probe array [A] lost",
                          "Error loading external library", "a.c fatal"};
    QTest::newRow("default hides debug") << 1 << QString() << QStringList(all.mid(1));
    QTest::newRow("debug shows all") << 0 << QString() << all;
    QTest::newRow("warning and above") << 2 << QString() << QStringList(all.mid(2));
    QTest::newRow("fatal only") << 4 << QString() << QStringList(all.mid(4));
    QTest::newRow("above every level") << 5 << QString() << QStringList();
    QTest::newRow("any letter case") << 0 << "INSTRUMENT" << QStringList{all[1]};
    QTest::newRow("anywhere in the text") << 0 << "xternal lib" << QStringList{all[3]};
    // The text matches only the debug entry, which level 1 hides: a row must pass both conditions.
    QTest::newRow("filter and level") << 1 << "kvbtool" << QStringList();
    // As a regular expression this would match any text with an a in it; taken literally it fits
    // only the entry with [A].
    QTest::newRow("brackets are plain text") << 0 << "[a]" << QStringList{all[2]};
    QTest::newRow("point is plain text") << 0 << "a.c" << QStringList{all[4]};
    QTest::newRow("pattern syntax is plain text") << 0 << "S.*t" << QStringList();
    QTest::newRow("not the level text") << 0 << "CRIT" << QStringList();
    QTest::newRow("not the time") << 0 << "2026" << QStringList();
}

void tst_CLogMessageList::filter()
{
    QFETCH(int, minLevel);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);

    CLogMessageList list;
    list.append(entry(CLogMessage::DEBUG, QStringLiteral("Start KVBTool application")));
    list.append(entry(CLogMessage::INFO, QStringLiteral("Select your instrument.")));
    list.append(entry(CLogMessage::WARNING, QStringLiteral("Probe array [A] lost")));
    list.append(entry(CLogMessage::CRITICAL, QStringLiteral("Error loading external library")));
    list.append(entry(CLogMessage::FATAL, QStringLiteral("a.c fatal")));

    CLogFilterProxyModel proxy;
    proxy.setSourceModel(&list);
    // Both conditions are set after the rows exist, so the proxy has to filter again on each
    // change.
    proxy.setMinLevel(minLevel);
    proxy.setFilterString(text);
    QCOMPARE(shownMessages(proxy), expected);
}

void tst_CLogMessageList::minLevelSignalsAndRefilters()
{
    CLogMessageList list;
    list.append(entry(CLogMessage::DEBUG, QStringLiteral("d")));
    list.append(entry(CLogMessage::WARNING, QStringLiteral("w")));
    CLogFilterProxyModel proxy;
    proxy.setSourceModel(&list);
    // The default of 1 hides the debug entry and leaves the warning.
    QCOMPARE(proxy.MinLevel(), 1);
    QCOMPARE(proxy.rowCount(), 1);

    QSignalSpy changed(&proxy, &CLogFilterProxyModel::MinLevelChanged);
    QVERIFY(proxy.setProperty("MinLevel", 0));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(proxy.rowCount(), 2);
    // Setting the current value again must not signal.
    proxy.setMinLevel(0);
    QCOMPARE(changed.count(), 1);
    // Level 3 lies above WARNING, which is 2, so both rows disappear.
    proxy.setMinLevel(3);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(proxy.rowCount(), 0);
}

void tst_CLogMessageList::filterFollowsNewRows()
{
    CLogMessageList list;
    CLogFilterProxyModel proxy;
    proxy.setSourceModel(&list);
    // Here the filter is set first and the rows come later. The second entry fails on its text,
    // and the third matches the text but falls below the default level.
    proxy.setFilterString(QStringLiteral("probe"));
    list.append(entry(CLogMessage::INFO, QStringLiteral("Probe 3 found")));
    list.append(entry(CLogMessage::INFO, QStringLiteral("Instrument connected")));
    list.append(entry(CLogMessage::DEBUG, QStringLiteral("probe debug")));
    QCOMPARE(shownMessages(proxy), QStringList{QStringLiteral("Probe 3 found")});
}

void tst_CLogMessageList::noSourceShowsNothing()
{
    CLogFilterProxyModel proxy;
    QCOMPARE(proxy.rowCount(), 0);
    // Changing the filter starts a new filtering run, which must also cope with having no source
    // model.
    proxy.setFilterString(QStringLiteral("x"));
    QCOMPARE(proxy.rowCount(), 0);
}

QTEST_GUILESS_MAIN(tst_CLogMessageList)
#include "tst_CLogMessageList.moc"
