#pragma once

// Opening a written document in the desktop's program for it.

#include <QString>

class QWidget;

namespace DesktopOpen {

// Hands the PDF file to the desktop's PDF viewer. When no program opens it, an alert over `parent`
// says so and where the file is; false then.
bool openPDF(QWidget* parent, const QString& path);

} // namespace DesktopOpen
