#pragma once

// A window's frame kept in the user defaults between runs.

#include <QSize>
#include <QString>

class QWidget;

namespace WindowFrame {

// Puts the window where it was saved under `key`; false when nothing usable was saved.
bool restore(QWidget& window, const QString& key);
void save(const QWidget& window, const QString& key);
// The first frame: `size`, centred on the window's screen.
void centre(QWidget& window, QSize size);
// Moves the window so that its centre is the centre of `anchor`'s frame, inside anchor's screen.
void centreOver(QWidget& window, const QWidget& anchor);
// Shows the window, restored when it was minimised, in front and active.
void bringToFront(QWidget& window);

} // namespace WindowFrame
