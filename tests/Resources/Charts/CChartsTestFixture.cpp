#include "CChartsTestFixture.h"

#include "ViewModelTestData.h"
#include "parameters/CRangeParameters.h"
#include "parameters/CReferenceParameters.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

CChartsTestFixture::CChartsTestFixture(CChartsTestOperation* operation, CChartsTestPageViewModel* pageViewModel,
                                       QObject* parent)
    : QObject(parent), m_Operation(operation), m_PageViewModel(pageViewModel)
{
    m_Reference = new CReferenceParameters(this);
    m_Operation->m_ReferenceParameters = m_Reference;
    // An empty run with one probe, so the model getters return real objects from the start.
    reset(0, 1);
}

CChartsTestFixture::~CChartsTestFixture()
{
    // The dataset dies with this fixture, so an operation that lives on must not keep the raw
    // pointer.
    if (m_Operation)
        m_Operation->m_Dataset = nullptr;
    // The rows are created without a parent; this list owns them.
    qDeleteAll(m_NormResults);
}

// Moving empties the members while the locals keep the old objects until the function returns,
// which is after the signals at the end. The time stamps, range parameters and averaging of the
// old dataset are lost; a flat frequency set earlier stays in force.
void CChartsTestFixture::reset(int measurements, int probes, double gyroRatio)
{
    // The views let go of the old models before they are destroyed.
    auto oldChart2D = std::move(m_Chart2D);
    auto oldSlope = std::move(m_ChartSlope);
    auto old3D = std::move(m_Chart3D);
    auto oldIndex = std::move(m_TableIndex);
    auto oldSingle = std::move(m_TableSingle);
    auto oldDataset = std::move(m_Dataset);

    // Remembered so that a later `append` adds a measurement with the same number of probes.
    m_Probes = probes;
    m_Dataset = makeDataset();
    for (int m = 0; m < measurements; ++m)
        l_Append(probes);
    const CPreferences* preferences = testPreferences();
    m_Chart2D = std::make_unique<CChart2DData>(m_Dataset.get(), gyroRatio, preferences, false);
    // Differs from the model above in the last argument alone.
    m_ChartSlope = std::make_unique<CChart2DData>(m_Dataset.get(), gyroRatio, preferences, true);
    m_Chart3D = std::make_unique<CAllProbeResultsListModel>(m_Dataset.get(), gyroRatio, preferences);
    m_TableIndex = std::make_unique<CMeasurementsOnlyListModel>(m_Dataset.get(), gyroRatio, preferences);
    m_TableSingle = std::make_unique<CSingleMeasurementListModel>(m_Dataset.get(), gyroRatio, preferences);
    // As the page view-model does on a load: new models, each reloaded once; the table's
    // measurement is left as the model chooses it.
    m_Chart2D->reloadData();
    m_ChartSlope->reloadData();
    m_Chart3D->reloadData();
    m_TableIndex->reloadData();
    m_TableSingle->reloadData();

    // The operation's fields are all set before the first signal, so a binding that re-reads
    // several of them never sees a mix of old and new.
    m_Operation->m_Dataset = m_Dataset.get();
    m_Operation->m_GyroRatio = gyroRatio;
    m_Operation->m_ProbesCount = probes;
    emit m_Operation->changed();
    emit m_Operation->DatasetChanged();
    emit modelsChanged();
    emit m_PageViewModel->datasetChanged();
}

// Adds one measurement to the dataset without telling the models; the callers do that.
void CChartsTestFixture::l_Append(int probes)
{
    // The size before the append is the zero-based number of the new measurement. Measurement 2,
    // probe 3 gets the slope 0.2 - 0.15 = 0.05.
    const int m = m_Dataset->Measurements()->size();
    QVector<double> frequencies;
    QVector<double> slopes;
    for (int p = 0; p < probes; ++p)
    {
        // NaN means that no flat frequency is set. It has to be tested with qIsNaN, since NaN
        // compares unequal even to itself.
        frequencies << (qIsNaN(m_FlatFrequency) ? testFrequency(m, p) * 0.001 + 63.8 : m_FlatFrequency);
        slopes << 0.1 * m - 0.05 * p;
    }
    appendMeasurement(*m_Dataset, frequencies, slopes);
}

void CChartsTestFixture::append()
{
    l_Append(m_Probes);
    // Read after the append, so the models get a one-based number: the third measurement is
    // announced as 3.
    const int index = m_Dataset->Measurements()->size();
    m_Chart2D->measurementAdded(index);
    m_ChartSlope->measurementAdded(index);
    m_Chart3D->measurementAdded(index);
    m_TableIndex->measurementAdded(index);
    // The page view-model tells the probe-array table nothing of a new measurement.
}

// Needs at least one measurement, because `first()` on an empty list is not allowed. The 1 is the
// one-based number that `append` would have announced for it.
void CChartsTestFixture::restampFirstMeasurement(int ms)
{
    CMeasurement* first = m_Dataset->Measurements()->first();
    first->setTimestamp(first->Timestamp() + ms);
    m_Chart3D->measurementAdded(1);
}

// Acts on the current dataset, so it has to be called again after a `reset`.
void CChartsTestFixture::setAveraging(int averaging)
{
    m_Dataset->RangeParameters()->setAveraging(averaging);
}

// The number of rows follows `probeNumbers`; the other lists may be shorter, and missing entries
// take the default given to `value`.
void CChartsTestFixture::makeNormResults(const QVariantList& probeNumbers, const QVariantList& errors,
                                         const QVariantList& statuses, const QVariantList& corrections)
{
    // The page view-model lists the same pointers, so its list is emptied before the rows are
    // deleted.
    m_PageViewModel->m_NormProbeResults.clear();
    qDeleteAll(m_NormResults);
    m_NormResults.clear();
    for (int i = 0; i < probeNumbers.size(); ++i)
    {
        auto* result = new CNormProbeResult();
        result->setIndex(i + 1);
        result->setProbeNumber(probeNumbers.at(i).toInt());
        // The result works out its own error and status from the frequencies and a changed
        // correction: the wanted values are set last.
        const auto status = static_cast<CNormProbeResult::eProbeStatus>(statuses.value(i, 4).toInt());
        const double error = errors.value(i, 0.0).toDouble();
        result->setCorrection(corrections.value(i, 0.0).toDouble());
        result->setReferenceFrequency(63.8);
        // An error of 0.002 gives a corrected frequency of 63.802 against the reference of 63.8.
        result->setCorrectedFrequency(63.8 + error);
        result->setError(error);
        result->setProbeStatus(status);
        m_NormResults << result;
        m_PageViewModel->m_NormProbeResults << result;
    }
    emit m_PageViewModel->normTableChanged();
}

void CChartsTestFixture::setReference(double frequency, double tolerance)
{
    // The cast needs no check: the constructor is the one place that sets this member, and it
    // stores this type.
    auto* reference = static_cast<CReferenceParameters*>(m_Reference);
    reference->setReferenceFreq(frequency);
    reference->setRelativeTolerance(tolerance);
}

// Returns false when no folder is named, when the item is not in a window, or when writing the
// file fails.
bool CChartsTestFixture::saveScreenshot(QObject* item, const QString& name)
{
    const QString folder = qEnvironmentVariable("KVBTOOL_SCREENSHOT_DIR");
    auto* quickItem = qobject_cast<QQuickItem*>(item);
    if (folder.isEmpty() || !quickItem || !quickItem->window())
        return false;
    QDir().mkpath(folder);
    return quickItem->window()->grabWindow().save(QDir(folder).filePath(name + ".png"));
}

// Returns -1 when there is nothing to grab and 0 when the item lies wholly outside the window.
int CChartsTestFixture::differingPixels(QObject* item) const
{
    auto* quickItem = qobject_cast<QQuickItem*>(item);
    if (!quickItem || !quickItem->window())
        return -1;
    const QImage window = quickItem->window()->grabWindow();
    const QPointF origin = quickItem->mapToScene(QPointF(0, 0));
    // Cut to the window, because `copy` would fill the part outside the grab with blank pixels
    // that would then be counted.
    const QRect area = QRectF(origin, QSizeF(quickItem->width(), quickItem->height())).toRect() & window.rect();
    if (area.isEmpty())
        return 0;
    const QImage image = window.copy(area);
    // The bottom-right pixel of the cut area is the background, so it should lie clear of drawn
    // content. A 10 x 4 area of one colour gives 0, and the count can reach 39 at most, as the
    // corner equals itself.
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                ++count;
    return count;
}
