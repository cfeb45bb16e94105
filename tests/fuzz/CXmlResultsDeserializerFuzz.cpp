// Fuzz target of the record reader: any bytes given as a record file (measurement and mapping
// form) must be read or refused without a crash, a hang or a leak, and the fast scanner and the
// stream reader must give the same result, refusal text and dataset. The entry points are those of
// libFuzzer; RecordReaderFuzzDriver.cpp runs them where libFuzzer is not available (g++ builds).

#include "CModelTestEnvironment.h"
#include "DatasetDifference.h"
#include "results/CDataset.h"
#include "results/CMeasurement.h"
#include "results/CXmlMappingResultsDeserializer.h"
#include "results/CXmlResultsDeserializer.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    // Settings and standard folders in a temporary folder, never the user's.
    static CModelTestEnvironment environment;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    return 0;
}

namespace {

struct sRead
{
    std::unique_ptr<CDataset> Dataset = std::make_unique<CDataset>(VQL::CInstrumentCatalog::kRQ7310);
    bool Result = false;
    QString Error;
};

sRead readWith(const QByteArray& bytes, bool mapping, bool fastPath)
{
    sRead read;
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    CXmlResultsDeserializer measurementReader;
    CXmlMappingResultsDeserializer mappingReader;
    CXmlResultsDeserializer& reader = mapping ? mappingReader : measurementReader;
    reader.setFastPathEnabled(fastPath);
    read.Result = reader.deserialize(&buffer, read.Dataset.get());
    read.Error = reader.lastError();
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (const bool mapping : {false, true})
    {
        const sRead fast = readWith(bytes, mapping, true);
        // A refusal always says why.
        if (!fast.Result && fast.Error.isEmpty())
            __builtin_trap();
        // What was read is usable: the statistics run over every measurement kept.
        for (const CMeasurement* measurement : *fast.Dataset->Measurements())
        {
            int probe = 0;
            measurement->getMaxFrequency(probe);
            measurement->getStdDevPpm();
        }
        fast.Dataset->getElapsedHours();
        // The fast scanner and the stream reader read every input alike.
        const sRead stream = readWith(bytes, mapping, false);
        if (fast.Result != stream.Result || fast.Error != stream.Error)
            __builtin_trap();
        const QString found = DatasetDifference::datasetDifference(fast.Dataset.get(), stream.Dataset.get());
        if (!found.isEmpty())
        {
            std::fprintf(stderr, "record readers differ: %s\n", qPrintable(found));
            __builtin_trap();
        }
    }
    return 0;
}
