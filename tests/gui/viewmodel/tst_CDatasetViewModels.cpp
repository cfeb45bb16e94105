/*
 * Checks the view-models that hand a dataset's table and chart models to QML. A test builds an
 * operation, puts a holder over it and reads the models through the holder. The gyro ratio passes
 * from instrument to operation to models as each is constructed, so it is set before the operation
 * exists. After appending to the dataset the tests call reloadData() or measurementAdded() on the
 * models themselves. The table model differs from the others: it is set from outside and the
 * holder does not own it.
 */
#include "ViewModelTestData.h"

#include "CAdvancedDatasetViewModel.h"
#include "CDriftDatasetViewModel.h"
#include "CSingleProbeListModel.h"

#include "instrument/CInstrument.h"
#include "instrument/CInstrumentProperties.h"
#include "operations/CAdvancedOperation.h"
#include "operations/CDriftOperation.h"

#include <QPointer>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

class tst_CDatasetViewModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initModelTestEnvironment(); }
    // Runs before each test, so values are expected in tesla whatever unit an earlier test left in
    // the shared preferences.
    void init() { testUserPreferences()->setPlotUnit(CUnit::TESLA); }

    void advancedModelsOverTheOperationsDataset()
    {
        CInstrument instrument;
        instrument.InstrumentProperties()->setGyroRatio(42.0);
        CAdvancedOperation operation(&instrument);
        QCOMPARE(operation.OperationGyroRatio(), 42.0);
        CDataset* dataset = operation.Dataset();
        // With a ratio of 42.0 the two values become 84.0 / 42.0 = 2.0 and 126.0 / 42.0 = 3.0
        // tesla, which the checks below expect. The second list holds the slopes.
        appendMeasurement(*dataset, {84.0, 126.0}, {0.5, 1.5});

        CAdvancedDatasetViewModel holder(&operation);
        // The testers stay in local variables so that they watch the models through the reloads
        // and added rows below. Declared after the holder, they are destroyed before the models
        // they watch.
        auto indexTester = testModel(holder.TableIndexData());
        auto chart3DTester = testModel(holder.Chart3DData());
        auto chartTester = testModel(holder.Chart2DData());
        auto slopeTester = testModel(holder.Chart2DSlopeData());
        QVERIFY(holder.TableData() == nullptr);
        QVERIFY(!holder.Chart2DData()->slopeMode());
        QVERIFY(holder.Chart2DSlopeData()->slopeMode());

        // A later ratio of the operation does not reach the models.
        operation.setOperationGyroRatio(21.0);
        holder.TableIndexData()->reloadData();
        holder.Chart3DData()->reloadData();
        holder.Chart2DData()->reloadData();
        holder.Chart2DSlopeData()->reloadData();
        // Had the new ratio of 21.0 reached the models, these values would read 4.0 and 6.0 after
        // the reload instead of 2.0 and 3.0.
        QCOMPARE(holder.TableIndexData()->data(holder.TableIndexData()->index(0), CDatasetListModel::FrequencyRole).toDouble(), 2.0);
        QCOMPARE(holder.Chart3DData()->data(holder.Chart3DData()->index(1), CDatasetListModel::FrequencyRole).toDouble(), 3.0);
        QCOMPARE(holder.Chart2DData()->data(holder.Chart2DData()->index(1, 3)).toDouble(), 3.0);
        // The same cell holds the slope in slope mode: 1.5 comes back as it was appended, not
        // divided by the ratio.
        QCOMPARE(holder.Chart2DSlopeData()->data(holder.Chart2DSlopeData()->index(1, 3)).toDouble(), 1.5);

        // The models follow the dataset live.
        appendMeasurement(*dataset, {84.0, 126.0});
        holder.Chart3DData()->measurementAdded(2);
        holder.TableIndexData()->measurementAdded(2);
        holder.Chart2DData()->measurementAdded(2);
        holder.Chart2DSlopeData()->measurementAdded(2);
        // The 3D model holds one row per value, so two measurements of two values give 4, while
        // the index table stays at 2 rows.
        QCOMPARE(holder.Chart3DData()->rowCount(), 4);
        QCOMPARE(holder.TableIndexData()->rowCount(), 2);
        QCOMPARE(holder.Chart2DData()->rowCount(), 3);

        // QML reads the models but never takes them over.
        for (QObject* model : std::initializer_list<QObject*>{holder.TableIndexData(), holder.Chart3DData(),
                                                              holder.Chart2DData(), holder.Chart2DSlopeData()})
            QCOMPARE(QQmlEngine::objectOwnership(model), QQmlEngine::CppOwnership);
        const QMetaObject* meta = holder.metaObject();
        // QML finds properties by name at run time, so a renamed property would still compile.
        // Passing the name to QVERIFY2 shows which one is missing.
        for (const char* name : {"TableData", "TableIndexData", "Chart3DData", "Chart2DData", "Chart2DSlopeData"})
            QVERIFY2(meta->indexOfProperty(name) >= 0, name);
        // A constant property needs no change signal, so the holder has to return the same model
        // object for its whole life.
        QVERIFY(meta->property(meta->indexOfProperty("Chart3DData")).isConstant());
    }

    void driftHasNoChart3D()
    {
        CInstrument instrument;
        instrument.InstrumentProperties()->setGyroRatio(42.0);
        CDriftOperation operation(&instrument);
        CDriftDatasetViewModel holder(&operation);
        const QMetaObject* meta = holder.metaObject();
        // indexOfProperty() returns -1 for an unknown name, so the drift holder must not even
        // inherit this property.
        QCOMPARE(meta->indexOfProperty("Chart3DData"), -1);
        for (const char* name : {"TableData", "TableIndexData", "Chart2DData", "Chart2DSlopeData"})
            QVERIFY2(meta->indexOfProperty(name) >= 0, name);
        auto tester = testModel(holder.Chart2DSlopeData());
        appendMeasurement(*operation.Dataset(), {42.0}, {-2.0});
        holder.Chart2DSlopeData()->reloadData();
        // A single slope gives no spread, so the axis range is opened by 0.05 on both sides: -2.0
        // - 0.05 = -2.05 and -2.0 + 0.05 = -1.95.
        QCOMPARE(holder.Chart2DSlopeData()->Ymin(), -2.05);
        QCOMPARE(holder.Chart2DSlopeData()->Ymax(), -1.95);
    }

    void tableDataIsThePageViewModels()
    {
        CInstrument instrument;
        CAdvancedOperation operation(&instrument);
        CAdvancedDatasetViewModel holder(&operation);
        QSignalSpy changed(&holder, &CChronologicalDatasetViewModel::TableDataChanged);
        auto* table = new CSingleProbeListModel(operation.Dataset(), 42.0, testPreferences());
        holder.setTableData(table);
        // Setting the same table again must not emit the signal a second time.
        holder.setTableData(table);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(holder.TableData(), table);
        // Released by its owner, it is no longer handed out.
        delete table;
        QVERIFY(holder.TableData() == nullptr);

        // Destroying the holder leaves a table it does not own alone.
        QPointer<CSingleProbeListModel> kept = new CSingleProbeListModel(operation.Dataset(), 42.0, testPreferences());
        {
            CDriftDatasetViewModel drift(&operation);
            drift.setTableData(kept);
        }
        QVERIFY(!kept.isNull());
        delete kept;
    }

    void withoutOperationTheModelsAreEmpty()
    {
        // A null operation is a valid argument: the models still exist, and reloading them gives
        // no rows.
        CAdvancedDatasetViewModel holder(nullptr);
        auto tester = testModel(holder.Chart3DData());
        holder.Chart3DData()->reloadData();
        holder.Chart2DData()->reloadData();
        QCOMPARE(holder.Chart3DData()->rowCount(), 0);
        QCOMPARE(holder.Chart2DData()->rowCount(), 0);
    }
};

QTEST_MAIN(tst_CDatasetViewModels)
#include "tst_CDatasetViewModels.moc"
