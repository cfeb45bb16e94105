// Runs a libFuzzer-style target without libFuzzer: every seed file given on the command line (or
// in a given folder; the build's seed folder without arguments) first, then random mutations of them (bit flips, byte changes, insertions,
// deletions, cuts, splices and record tokens) for $KVBTOOL_FUZZ_SECONDS seconds (5 when unset).
// The sanitizers of the build catch the faults; the input being run is written to
// record-fuzz-crash.bin in the working folder when the process dies on a signal.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QVector>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unistd.h>
#include <fcntl.h>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Input being run, not owned; null between runs, so a signal arriving then writes no file.
const QByteArray* g_Current = nullptr;

// Uses plain open, write and close because these may be called in a signal handler, where QFile
// could allocate or lock.
void writeCrashInput(int signalNumber)
{
    if (g_Current)
    {
        const int fd = ::open("record-fuzz-crash.bin", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0)
        {
            ssize_t written = ::write(fd, g_Current->constData(), static_cast<size_t>(g_Current->size()));
            (void)written;
            ::close(fd);
        }
    }
    // With the default action restored, raising the signal again ends the process with that same
    // signal, so the caller still sees the crash.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void run(const QByteArray& input)
{
    g_Current = &input;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.constData()), static_cast<std::size_t>(input.size()));
    g_Current = nullptr;
}

// Markup pieces and edge values that random bytes would seldom form: &#x110000; is one past the
// last Unicode code point, 18446744073709551616 is 2^64, and \xc3\x28 is broken UTF-8.
const char* const kTokens[] = {"<", ">", "</", "/>", "&amp;", "&#0;", "&#x110000;", "<![CDATA[", "]]>", "<!--", "-->",
                               "<?xml version=\"1.0\"?>", "<!DOCTYPE x [<!ENTITY a \"&a;&a;\">]>", "\n", ";", " ",
                               "nan", "-inf", "1e308", "-1", "18446744073709551616", "<measurement>", "</measurement>",
                               "<data>", "</data>", "<channels>", "</channels>", "<freq>", "<timestamp>", "ver=\"1.0\"",
                               "ver=\"1.1\"", "type=\"tVXR_DATASET_KVBTOOL_MAPPING\"", "\xff\xfe", "\xc3\x28"};

// Applies one to eight changes in a row to a copy of a random seed. The seed list must not be
// empty, since its size is used as a divisor.
QByteArray mutate(const QVector<QByteArray>& seeds, std::mt19937& random)
{
    QByteArray data = seeds.at(static_cast<int>(random() % static_cast<unsigned>(seeds.size())));
    const int steps = 1 + static_cast<int>(random() % 8);
    for (int s = 0; s < steps; ++s)
    {
        // Recomputed for each step because the length changes; empty data gives 0, where the
        // inserting cases still work.
        const int at = data.isEmpty() ? 0 : static_cast<int>(random() % static_cast<unsigned>(data.size()));
        switch (random() % 7)
        {
        case 0:
            // Flips a single bit: bit 1 of '<' (0x3C) gives '>' (0x3E).
            if (!data.isEmpty())
                data[at] = static_cast<char>(data.at(at) ^ (1 << (random() % 8)));
            break;
        case 1:
            if (!data.isEmpty())
                data[at] = static_cast<char>(random());
            break;
        case 2:
            data.insert(at, static_cast<char>(random()));
            break;
        case 3:
            // A count running past the end is cut short: at 8 of 10 bytes, removing 5 takes the
            // last 2.
            data.remove(at, 1 + static_cast<int>(random() % 16));
            break;
        case 4:
            data.truncate(at);
            break;
        case 5:
            data.insert(at, kTokens[random() % (sizeof kTokens / sizeof kTokens[0])]);
            break;
        default:
        {
            const QByteArray& other = seeds.at(static_cast<int>(random() % static_cast<unsigned>(seeds.size())));
            if (!other.isEmpty())
            {
                // Splices in up to 200 bytes, fewer when the other seed ends sooner.
                const int from = static_cast<int>(random() % static_cast<unsigned>(other.size()));
                data.insert(at, other.mid(from, 1 + static_cast<int>(random() % 200)));
            }
            break;
        }
        }
    }
    return data;
}

} // namespace

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    // SIGILL and SIGTRAP are included because the target reports a mismatch with __builtin_trap,
    // whose signal depends on the processor.
    for (int s : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP})
        std::signal(s, writeCrashInput);

    QStringList sources;
    for (int i = 1; i < argc; ++i)
        sources.append(QString::fromLocal8Bit(argv[i]));
#ifdef KVBTOOL_RECORD_FUZZ_SEEDS
    if (sources.isEmpty())
        sources.append(QStringLiteral(KVBTOOL_RECORD_FUZZ_SEEDS));
#endif
    QVector<QByteArray> seeds;
    for (const QString& source : sources)
    {
        const QFileInfo info(source);
        // A folder gives bare file names without entering subfolders, so the path is put together
        // again below; a single file becomes a list of one.
        const QStringList files = info.isDir() ? QDir(info.filePath()).entryList(QDir::Files) : QStringList(info.fileName());
        for (const QString& name : files)
        {
            QFile file(info.isDir() ? info.filePath() + QLatin1Char('/') + name : info.filePath());
            if (file.open(QIODevice::ReadOnly))
                seeds.append(file.readAll());
        }
    }
    // Keeps mutate's precondition when no source could be read.
    if (seeds.isEmpty())
        seeds.append(QByteArray("<VorquellXmlRecord ver=\"1.0\"/>"));
    for (const QByteArray& seed : seeds)
        run(seed);

    // A value that is not a number reads as 0, so only the unchanged seeds are run.
    const int seconds = qEnvironmentVariableIsSet("KVBTOOL_FUZZ_SECONDS") ? qEnvironmentVariableIntValue("KVBTOOL_FUZZ_SECONDS") : 5;
    // The fixed start value repeats the same mutations for the same seeds, though how many are
    // reached depends on speed.
    std::mt19937 random(20261218);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    long runs = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        run(mutate(seeds, random));
        ++runs;
    }
    // Reached only when no signal has ended the process.
    std::printf("record reader fuzz: %d seeds, %ld mutated inputs in %d s, no fault\n", seeds.size(), runs, seconds);
    return 0;
}
