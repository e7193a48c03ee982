#pragma once

// A store over a temporary data folder and scripted dialogs, for the settings windows' tests.

#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "model/Store.h"

#include <QTemporaryDir>

class SettingsWindowTest : public TempDataDirTest {
protected:
    SharedStore shared;
    void SetUp() override;
    void TearDown() override;

    Store& store() const { return *Store::shared(); }
    // The data file as saved now.
    AppData saved() const;

    ScriptedDialogs dialogs;
    QTemporaryDir outside; // a folder outside the data folder
};
