/*
 * Prepares the shared store over a temporary folder and drops the settings window before that
 * store; saved() writes pending changes out first, then decodes data.json.
 */
#include "SettingsTestSupport.h"

#include "model/RecordCoding.h"
#include "settings/ui/SettingsWindowController.h"

void SettingsWindowTest::SetUp() {
    TempDataDirTest::SetUp();
    ASSERT_TRUE(outside.isValid());
    shared.reset(std::make_unique<Store>(dataDir()));
}

void SettingsWindowTest::TearDown() {
    SettingsWindowController::resetForRestore();
    shared.reset();
    TempDataDirTest::TearDown();
}

AppData SettingsWindowTest::saved() const {
    store().writeNow();
    return decodeAppData(readFile(QStringLiteral("data.json")));
}
