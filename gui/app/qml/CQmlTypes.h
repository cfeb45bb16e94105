#pragma once

// The C++ types the QML user interface uses, registered once per process before any QML is
// loaded: the application's start-up calls registerTypes(), and so do QML tests that load the
// application's QML files. GUI thread.
class CQmlTypes
{
public:
    // Registers every type; a second call does nothing.
    static void registerTypes();

    CQmlTypes() = delete;
};
