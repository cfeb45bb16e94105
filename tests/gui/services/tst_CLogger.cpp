/*
 * Each test runs CLogger against its own temporary folder and judges it by the bytes it leaves on
 * disk. Lines are read back through two small helpers and matched against a pattern with a fixed
 * time format, so what is pinned down is the line layout, the file names, and what a start or a
 * rotation keeps or drops. Most reads happen while the logger is still alive, so a line has to be
 * in the file when write returns. One test routes Qt's logging through a plain handler function,
 * which needs a global pointer that is valid for as long as the handler is installed.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

#include "CLogger.h"

namespace
{
// Gives an empty list both for a file that can't be opened and for an empty one, so callers that
// care must check existence themselves. Text mode turns CRLF into LF before the split.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    QTextStream stream(&file);
    const QString all = stream.readAll();
    // Every line ends with a line end, so the last split part is empty.
    lines = all.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and "", and becomes two lines. An empty file splits into one
    // empty string and becomes none. A last line without its line end would stay in the list and
    // be counted.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Opened without text mode, so line ends come back as they are on disk. A missing file gives an
// empty string, the same as an empty file.
QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Matches 23 characters without a zone offset. lineTimeIsLocalNow cuts out the same 23 characters
// by position, so the two must change together.
const QString timePattern = QStringLiteral(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3})");
} // namespace

class tst_CLogger : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs the slots in this order and calls a slot named with _data first, to fill the
    // rows of the test it is named after.
    void lineFormat_data();
    void lineFormat();
    void lineTimeIsLocalNow();
    void messageWithPlaceholders();
    void recreatedAtStart();
    void versionNamesTheFile();
    void createsMissingFolder();
    void unopenableFileIsHarmless();
    void concurrentWritersGiveWholeLines();
    void throughMessageHandler();
    void rotationBoundsTheFiles_data();
    void rotationBoundsTheFiles();
    void startRemovesRotatedFiles();
};

// The values of a row must follow the order and the exact types of the columns, hence the int()
// around the enum. QTest stores a plain literal as a QString, which fits the level and tail
// columns.
void tst_CLogger::lineFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("tail");

    const QString empty = QStringLiteral(" (:0, )");
    QTest::newRow("debug") << int(QtDebugMsg) << QByteArray() << 0 << QByteArray() << "DEBUG" << empty;
    QTest::newRow("info") << int(QtInfoMsg) << QByteArray() << 0 << QByteArray() << "INFO" << empty;
    QTest::newRow("warning") << int(QtWarningMsg) << QByteArray() << 0 << QByteArray() << "WARN" << empty;
    QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray() << 0 << QByteArray() << "CRIT" << empty;
    QTest::newRow("fatal") << int(QtFatalMsg) << QByteArray() << 0 << QByteArray() << "FATAL" << empty;
    // 17 is not a QtMsgType value. The line is still expected, with empty brackets: "[] <time> -
    // Hello world (:0, )".
    QTest::newRow("unknown type") << 17 << QByteArray() << 0 << QByteArray() << "" << empty;
    QTest::newRow("with context") << int(QtWarningMsg) << QByteArray("src/CThing.cpp") << 42
                                  << QByteArray("void CThing::run()") << "WARN"
                                  << " (src/CThing.cpp:42, void CThing::run())";
}

void tst_CLogger::lineFormat()
{
    QFETCH(int, type);
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QByteArray, function);
    QFETCH(QString, level);
    QFETCH(QString, tail);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CLogger logger(dir.path(), QStringLiteral("10.2.1"));
    QVERIFY(logger.isOpen());
    // An empty QByteArray hands out a pointer to "", not null, so it is turned into nullptr to get
    // the context of a message without source details. The context only keeps the pointers, so
    // file and function must outlive it. The category is set but has no place in the expected
    // line.
    const QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), line,
                                     function.isEmpty() ? nullptr : function.constData(), "KVBGUI.Test");
    logger.write(static_cast<QtMsgType>(type), context, QStringLiteral("Hello world"));

    const QString content = readAll(logger.filePath());
    // Level and tail are escaped because brackets and dots in them would otherwise act as pattern
    // syntax. The "\n" straight after the tail also demands a bare LF on disk, since CRLF would
    // put a "\r" in between.
    const QRegularExpression expected(QStringLiteral("^\\[") + QRegularExpression::escape(level)
                                      + QStringLiteral("\\] ") + timePattern + QStringLiteral(" - Hello world")
                                      + QRegularExpression::escape(tail) + QStringLiteral("\n$"));
    QVERIFY2(expected.match(content).hasMatch(), qPrintable(content));
}

void tst_CLogger::lineTimeIsLocalNow()
{
    QTemporaryDir dir;
    CLogger logger(dir.path(), QStringLiteral("10.2.1"));
    // The stamp has only whole milliseconds, so the bounds are widened a little to keep rounding
    // at the edges from failing the test.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    logger.write(QtInfoMsg, QMessageLogContext(), QStringLiteral("now"));
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);

    const QStringList lines = readLines(logger.filePath());
    QCOMPARE(lines.size(), 1);
    // "[INFO] " is 7 characters long, so the time starts at index 7. Another level, such as
    // "[DEBUG] ", would shift it.
    const QString stamp = lines.first().mid(7, 23);
    // Text without an offset is parsed as local time. A stamp written in UTC would therefore miss
    // the bounds wherever local time differs from UTC.
    const QDateTime written = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    QVERIFY2(written.isValid(), qPrintable(stamp));
    QVERIFY(written >= before.addMSecs(-1));
    QVERIFY(written <= after);
}

// The message holds "%1" and "%2" of its own. If the line were built by putting the message in
// first and calling arg() for the rest, those would be replaced by file or line details.
void tst_CLogger::messageWithPlaceholders()
{
    QTemporaryDir dir;
    CLogger logger(dir.path(), QStringLiteral("10.2.1"));
    logger.write(QtDebugMsg, QMessageLogContext(), QStringLiteral("100% of %1 and %2"));
    const QStringList lines = readLines(logger.filePath());
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().endsWith(QStringLiteral(" - 100% of %1 and %2 (:0, )")), qPrintable(lines.first()));
}

void tst_CLogger::recreatedAtStart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KVBTool_V10.2.1.log"));
    {
        // The block destroys the first logger before the second opens the same path, as between
        // two runs of a program.
        CLogger first(dir.path(), QStringLiteral("10.2.1"));
        QCOMPARE(first.filePath(), path);
        first.write(QtInfoMsg, QMessageLogContext(), QStringLiteral("first run"));
    }
    QCOMPARE(readLines(path).size(), 1);

    CLogger second(dir.path(), QStringLiteral("10.2.1"));
    // Checked separately because readAll returns an empty string for a missing file too. The file
    // must be there and empty before anything is written.
    QVERIFY(QFile::exists(path));
    QCOMPARE(readAll(path), QString());
    second.write(QtInfoMsg, QMessageLogContext(), QStringLiteral("second run"));
    const QStringList lines = readLines(path);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().contains(QStringLiteral(" - second run (")));
}

void tst_CLogger::versionNamesTheFile()
{
    QTemporaryDir dir;
    CLogger current(dir.path(), QStringLiteral("10.2.1"));
    current.write(QtInfoMsg, QMessageLogContext(), QStringLiteral("current"));
    // Opened while the first logger is still in use: a start with another version must neither
    // empty nor remove that logger's file, which still has its one line below.
    CLogger other(dir.path(), QStringLiteral("10.3.0"));
    other.write(QtInfoMsg, QMessageLogContext(), QStringLiteral("other"));

    QCOMPARE(QFileInfo(other.filePath()).fileName(), QStringLiteral("KVBTool_V10.3.0.log"));
    QCOMPARE(readLines(current.filePath()).size(), 1);
    QCOMPARE(readLines(other.filePath()).size(), 1);
}

void tst_CLogger::createsMissingFolder()
{
    QTemporaryDir dir;
    // Neither of the two levels exists yet, so making just the last one would not be enough.
    const QString folder = dir.filePath(QStringLiteral("Vorquell/KVBTool"));
    QVERIFY(!QFileInfo::exists(folder));
    CLogger logger(folder, QStringLiteral("10.2.1"));
    QVERIFY(logger.isOpen());
    logger.write(QtWarningMsg, QMessageLogContext(), QStringLiteral("first start"));
    QCOMPARE(readLines(folder + QStringLiteral("/KVBTool_V10.2.1.log")).size(), 1);
}

void tst_CLogger::unopenableFileIsHarmless()
{
    QTemporaryDir dir;
    // A plain file where the folder should be: neither the folder nor the log can be made.
    const QString blocker = dir.filePath(QStringLiteral("blocked"));
    {
        // The block closes the file, so the "x" is on disk before the logger meets it.
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    CLogger logger(blocker, QStringLiteral("10.2.1"));
    QVERIFY(!logger.isOpen());
    // Writing without an open file must simply return. The blocker's content is compared
    // afterwards to show that nothing went into it either.
    logger.write(QtCriticalMsg, QMessageLogContext(), QStringLiteral("lost"));
    QCOMPARE(readAll(blocker), QStringLiteral("x"));
}

void tst_CLogger::concurrentWritersGiveWholeLines()
{
    QTemporaryDir dir;
    // No limit is passed, so the default has to take all lines without rotating: 2000 lines of
    // about 259 bytes, roughly 520 KB. A rotation would move lines out of the one file read below.
    CLogger logger(dir.path(), QStringLiteral("10.2.1"));
    constexpr int threadCount = 4;
    constexpr int linesPerThread = 500;
    // A long text makes a torn write far more likely to show.
    const QString padding(200, QLatin1Char('x'));

    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < threadCount; ++t)
    {
        // t is captured by value because the loop changes it. The logger and the padding are
        // captured by reference and must outlive the threads.
        threads.emplace_back(QThread::create([&logger, t, &padding] {
            for (int i = 0; i < linesPerThread; ++i)
                logger.write(QtInfoMsg, QMessageLogContext(),
                             QStringLiteral("thread %1 line %2 %3").arg(t).arg(i).arg(padding));
        }));
    }
    for (auto& thread : threads)
        thread->start();
    for (auto& thread : threads)
        QVERIFY(thread->wait(30000));

    const QStringList lines = readLines(logger.filePath());
    QCOMPARE(lines.size(), threadCount * linesPerThread);
    // Tied to the values above: x{200} is the padding length, and the single digit for the thread
    // allows at most ten threads. Two lines mixed into each other break the anchored match.
    const QRegularExpression whole(QStringLiteral("^\\[INFO\\] ") + timePattern
                                   + QStringLiteral(" - thread (\\d) line (\\d+) x{200} \\(:0, \\)$"));
    // next[t] is the line number expected next from thread t. Threads may interleave freely, but a
    // lost, doubled or swapped line of one thread shows at once.
    std::vector<int> next(threadCount, 0);
    for (const QString& line : lines)
    {
        const QRegularExpressionMatch match = whole.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        const int t = match.captured(1).toInt();
        QVERIFY(t >= 0 && t < threadCount);
        // Each thread's own lines keep their order.
        QCOMPARE(match.captured(2).toInt(), next[t]);
        ++next[t];
    }
    for (int t = 0; t < threadCount; ++t)
        QCOMPARE(next[t], linesPerThread);
}

namespace
{
// A message handler is a plain function and can't carry a logger, so it finds it here. Not owned.
// It is set before the handler is installed and cleared after the old one is back, because
// forwardToLogger uses it unchecked.
CLogger* handlerLogger = nullptr;

void forwardToLogger(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    handlerLogger->write(type, context, message);
}

Q_LOGGING_CATEGORY(testCategory, "KVBGUI.Test")
} // namespace

void tst_CLogger::throughMessageHandler()
{
    QTemporaryDir dir;
    CLogger logger(dir.path(), QStringLiteral("10.2.1"));
    handlerLogger = &logger;
    const QtMessageHandler previous = qInstallMessageHandler(forwardToLogger);
    qCInfo(testCategory) << "Start KVBTool application";
    qCWarning(testCategory).noquote() << "careful";
    // Put back before the checks, since a failing QVERIFY returns from the test at once and would
    // leave the handler pointing at a destroyed logger.
    qInstallMessageHandler(previous);
    handlerLogger = nullptr;

    const QStringList lines = readLines(logger.filePath());
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(QStringLiteral("[INFO] ")), qPrintable(lines[0]));
    // Compared only up to the bracket: whether Qt fills in file, line and function depends on how
    // the test is built.
    QVERIFY2(lines[0].contains(QStringLiteral(" - Start KVBTool application (")), qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith(QStringLiteral("[WARN] ")), qPrintable(lines[1]));
    QVERIFY2(lines[1].contains(QStringLiteral(" - careful (")), qPrintable(lines[1]));
}

void tst_CLogger::rotationBoundsTheFiles_data()
{
    QTest::addColumn<int>("lines");
    // Before the first rotation, after one (no earlier file yet), after many.
    QTest::newRow("no rotation") << 20;
    // 60 lines come to about 6.3 KB, more than one limit of 4096 bytes but less than two. The 20
    // lines above stay near 2 KB.
    QTest::newRow("one rotation") << 60;
    QTest::newRow("many rotations") << 3000;
}

// A small limit, a run of debug lines with an Info, a warning and a two-line critical message
// among them: the files stay near two limits, every line of level Info and above is kept once
// and in order, the debug lines kept are the latest ones, without a gap.
void tst_CLogger::rotationBoundsTheFiles()
{
    QFETCH(int, lines);
    QTemporaryDir dir;
    constexpr qint64 limit = 4096;
    CLogger logger(dir.path(), QStringLiteral("10.2.1"), nullptr, limit);
    const QString padding(60, QLatin1Char('d'));
    int kept = 0;
    for (int i = 0; i < lines; ++i)
    {
        if (i % 10 == 3)
        {
            // Every tenth line, from 3 on, is one to keep, and its level goes round: 3 is Info, 13
            // a warning, 23 critical, 33 Info again.
            const QtMsgType type = (i % 30 == 3) ? QtInfoMsg : (i % 30 == 13) ? QtWarningMsg : QtCriticalMsg;
            const QString text = type == QtCriticalMsg ? QStringLiteral("kept %1\nsecond line of %1").arg(i)
                                                       : QStringLiteral("kept %1").arg(i);
            logger.write(type, QMessageLogContext(), text);
            ++kept;
        }
        else
        {
            logger.write(QtDebugMsg, QMessageLogContext(), QStringLiteral("trace %1 %2").arg(i).arg(padding));
        }
    }
    QCOMPARE(QFileInfo(logger.filePath()).fileName(), QStringLiteral("KVBTool_V10.2.1.log"));
    QCOMPARE(QFileInfo(logger.previousFilePath()).fileName(), QStringLiteral("KVBTool_V10.2.1.log.1"));
    QCOMPARE(QFileInfo(logger.earlierFilePath()).fileName(), QStringLiteral("KVBTool_V10.2.1.earlier.log"));
    // A file may pass the limit by about one line. The longest line here is 113 bytes, so 200
    // leaves room for one but not for two. A file that doesn't exist has size 0 and passes.
    QVERIFY(QFileInfo(logger.filePath()).size() < limit + 200);
    QVERIFY(QFileInfo(logger.previousFilePath()).size() < limit + 200);

    // Oldest first: earlier messages, previous file, log file.
    QStringList all = readLines(logger.earlierFilePath());
    // Debug lines are dropped on the way into the earlier file. In the rows where that file
    // doesn't exist the list is simply empty.
    QVERIFY(all.filter(QStringLiteral(" - trace ")).isEmpty());
    all += readLines(logger.previousFilePath());
    all += readLines(logger.filePath());
    // Open at the end on purpose: the first line of a two-line message has no tail, which follows
    // after its second line.
    const QRegularExpression entry(QStringLiteral("^\\[(DEBUG|INFO|WARN|CRIT)\\] ") + timePattern
                                   + QStringLiteral(" - (kept|trace) (\\d+)"));
    int nextKept = 3;
    // -1 means no trace seen yet. The first one found may have any number, because older traces
    // can be gone.
    int lastTrace = -1;
    int traces = 0;
    for (int i = 0; i < all.size(); ++i)
    {
        const QString& line = all.at(i);
        if (line.startsWith(QStringLiteral("second line of ")))
        {
            // nextKept has already moved on when the second line comes: after "kept 23" it is 33,
            // so the line must name 23.
            QCOMPARE(line, QStringLiteral("second line of %1 (:0, )").arg(nextKept - 10));
            continue;
        }
        const QRegularExpressionMatch match = entry.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        const int number = match.captured(3).toInt();
        if (match.captured(2) == QStringLiteral("kept"))
        {
            QCOMPARE(number, nextKept);
            nextKept += 10;
            continue;
        }
        // Numbers ending in 3 were kept messages, so the trace after 12 is 14, a step of two.
        if (lastTrace >= 0)
            QCOMPARE(number, lastTrace + (number % 10 == 4 ? 2 : 1));
        lastTrace = number;
        ++traces;
    }
    // With 60 lines the last kept number is 53, nextKept ends at 63, and (63 - 3) / 10 gives the 6
    // that were written.
    QCOMPARE((nextKept - 3) / 10, kept);
    // The latest trace is always there, and the traces fill at least the previous file.
    QCOMPARE(lastTrace, lines - 1 - ((lines - 1) % 10 == 3 ? 1 : 0));
    // 130 bytes is more than a trace takes even with its share of the kept lines, so the check
    // asks for at least 32 traces, about one full file. In the shorter rows nothing may be
    // missing: 20 lines give 18 traces, 60 give 54.
    if (lines > 60)
        QVERIFY2(traces * 130 > limit, qPrintable(QString::number(traces)));
    else
        QCOMPARE(traces, lines - kept);
}

void tst_CLogger::startRemovesRotatedFiles()
{
    QTemporaryDir dir;
    {
        // A line is about 48 bytes, so 512 holds some ten of them and 40 lines rotate several
        // times. Every second line is Info, which gives the earlier file something to hold.
        CLogger first(dir.path(), QStringLiteral("10.2.1"), nullptr, 512);
        for (int i = 0; i < 40; ++i)
            first.write(i % 2 ? QtInfoMsg : QtDebugMsg, QMessageLogContext(), QStringLiteral("line %1").arg(i));
        QVERIFY(QFile::exists(first.previousFilePath()));
        QVERIFY(QFile::exists(first.earlierFilePath()));
    }
    // Same folder and version, so the same three paths. The leftovers must be gone through
    // construction alone, before any write.
    CLogger second(dir.path(), QStringLiteral("10.2.1"), nullptr, 512);
    QVERIFY(!QFile::exists(second.previousFilePath()));
    QVERIFY(!QFile::exists(second.earlierFilePath()));
    QCOMPARE(readAll(second.filePath()), QString());
}

// Creates only a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(tst_CLogger)
#include "tst_CLogger.moc"
