/*
 * Makes the C++ classes and enumerations known to the QML engine under fixed module names. Some
 * are registered without a name, so that properties and arguments can carry them, and others under
 * a name that QML files import. The module, version and element names are the contract with the
 * QML files: changing one here breaks the imports that use it.
 */
#include "CQmlTypes.h"

#include "CDate3DAxisFormatter.h"
#include "CLogMessage.h"
#include "CPageDialogs.h"
#include "CServices.h"
#include "instrument/CInstrument.h"
#include "instrument/CInstrumentProperties.h"
#include "instrument/CInstrumentSupervisor.h"
#include "instrument/CProbeProperties.h"
#include "instrument/InstrumentInterface.h"
#include "parameters/CDurationParameters.h"
#include "parameters/CRangeParameters.h"
#include "preferences/CPreferences.h"
#include "preferences/CUserPreferences.h"
#include "results/CNormProbeResult.h"
#include "results/CResult.h"
#include "utils/CUnit.h"

#include <QtQml>

void CQmlTypes::registerTypes()
{
    // A plain flag without a lock, which is enough because calls come from the GUI thread.
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    // Known to QML as property and argument types only.
    qmlRegisterAnonymousType<CInstrumentSupervisor>("KVBGUI", 1);
    qmlRegisterAnonymousType<CInstrument>("KVBGUI", 1);
    qmlRegisterAnonymousType<CInstrumentProperties>("KVBGUI", 1);
    qmlRegisterAnonymousType<CProbeProperties>("KVBGUI", 1);
    qmlRegisterAnonymousType<CRangeParameters>("KVBGUI", 1);
    qmlRegisterAnonymousType<CDurationParameters>("KVBGUI", 1);
    qmlRegisterAnonymousType<CResult>("KVBGUI", 1);
    qmlRegisterAnonymousType<CNormProbeResult>("KVBGUI", 1);
    qmlRegisterAnonymousType<CPreferences>("KVBGUI", 1);
    qmlRegisterAnonymousType<CUserPreferences>("KVBGUI", 1);
    qmlRegisterAnonymousType<CServices>("KVBGUI", 1);

    qmlRegisterType<CDate3DAxisFormatter>("KVBGUI.Component.CDate3DAxisFormatter", 1, 0, "Date3DAxisFormatter");
    // Registered through its meta-object, so QML reaches its enumerations but cannot create an
    // instance; an attempt reports the given text.
    qmlRegisterUncreatableMetaObject(InstrumentInterface::staticMetaObject, "KVBGUI.Model.Instrument.InstrumentInterface",
                                     1, 0, "InstrumentInterface",
                                     QStringLiteral("Error: InstrumentInterface cannot be instanciated."));
    // The QML name is LogMessageLevel, not the class name, so QML reads the class's enumeration
    // values through that name.
    qmlRegisterUncreatableType<CLogMessage>("KVBTool.CLogMessage", 1, 0, "LogMessageLevel",
                                            QStringLiteral("Cannot create LogMessageLevel in QML"));
    qmlRegisterType<CUnit>("KVBGUI.CUnit", 1, 0, "Unit");
    qmlRegisterType<CNormProbeResult>("KVBGUI.CNormProbeResult", 1, 0, "NormProbeResult");
    qmlRegisterType<CInstrument>("KVBGUI.CInstrument", 1, 0, "Instrument");
    CPageDialogs::registerQmlTypes();
}
