#pragma once

#include "CApplicationCore.h"

// The application object: owns every long-lived object of the program for the life of the
// process, runs the start-up sequence and takes everything down. Reached through
// CApplication::instance() (the core's accessor, which every layer uses for the preferences);
// code that needs the full object uses CApplication::application().
//
// Members that later come from the model, view-model and instrument side are held through
// forward-declared pointers here, so that this header stays includable from every layer.
class CApplication : public CApplicationCore
{
    Q_OBJECT

public:
    // The application object as the full type. It is the object instance() returns.
    static CApplication* application();

    ~CApplication() override;

    // The start-up sequence; returns whether the instrument side started. GUI thread.
    bool start();

private:
    CApplication();
    static CApplicationCore* create();

    // Makes instance() build this class in every program that links it; the moc output is
    // compiled into the same object file, so any use of the class brings the registration along.
    static const bool s_Registered;
};
