#pragma once

// After a document was saved, printed or sent: says that some of its texts are shortened on paper.

#include <QString>

class QWidget;

namespace CutTextsNotice {

// A message with `notice` (which fields were cut and that the paper shows them shortened); an empty
// notice says nothing.
void tell(QWidget* parent, const QString& notice);

} // namespace CutTextsNotice
