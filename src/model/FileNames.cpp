/*
 * Replaces characters one for one, so "12/A" becomes "12_A".
 */
#include "model/FileNames.h"

QString fileSafeName(QString text) {
    for (QChar& c : text) {
        if (c == u'/' || c.category() == QChar::Other_Control) {
            c = u'_';
        }
    }
    return text;
}
