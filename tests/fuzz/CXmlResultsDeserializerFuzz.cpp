// Fuzz target of the record reader: any bytes given as a record file (measurement and mapping
// form) must be read or refused without a crash, a hang or a leak. The entry points are those of
// libFuzzer; RecordReaderFuzzDriver.cpp runs them where libFuzzer is not available (g++ builds).

#include "CModelTestEnvironment.h"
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

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    // Settings and standard folders in a temporary folder, never the user's.
    static CModelTestEnvironment environment;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (int form = 0; form < 2; ++form)
    {
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
        CXmlResultsDeserializer measurementReader;
        CXmlMappingResultsDeserializer mappingReader;
        CXmlResultsDeserializer& reader = form == 0 ? measurementReader : mappingReader;
        const bool read = reader.deserialize(&buffer, &dataset);
        // A refusal always says why.
        if (!read && reader.lastError().isEmpty())
            __builtin_trap();
        // What was read is usable: the statistics run over every measurement kept.
        for (const CMeasurement* measurement : *dataset.Measurements())
        {
            int probe = 0;
            measurement->getMaxFrequency(probe);
            measurement->getStdDevPpm();
        }
        dataset.getElapsedHours();
    }
    return 0;
}
