#pragma once

// The question before a list deletes its selected records.

#include <QString>

class QWidget;

namespace DeleteQuestion {

// A warning titled with `text`, with "Удалить" and "Отмена" (Return and Escape); true when
// "Удалить" was pressed.
bool confirmed(QWidget* parent, const QString& text, const QString& informativeText);

} // namespace DeleteQuestion
