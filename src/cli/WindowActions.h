#pragma once

#include <QUuid>

#include <functional>

// What the window options of the command line ask of the launched application. The command line does
// not link the windows: the window application fills these in before the option's work runs.
struct WindowActions {
    std::function<void(const QUuid& invoiceId)> openEditor;
    std::function<void(const QUuid& invoiceId)> presentEmailSheet;
    std::function<void()> showBalances;
};
