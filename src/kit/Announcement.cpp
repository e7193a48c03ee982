/*
 * Keeps one unseen label in each window that had news and changes its text, or sends the event by
 * hand when the text is the same.
 */
#include "kit/Announcement.h"

#include "kit/Accessibility.h"

#include <QAccessible>
#include <QLabel>

namespace Announcement {

namespace {

constexpr char kLineName[] = "zarnikAnnouncement";

QLabel* makeLine(QWidget* window) {
    auto* made = new QLabel(window);
    made->setObjectName(QLatin1String(kLineName));
    made->setAccessibleDescription(QStringLiteral("Сообщение"));
    made->setAttribute(Qt::WA_TransparentForMouseEvents);
    made->setGeometry(0, 0, 1, 1);
    QPalette unseen = made->palette();
    // The text is made transparent instead of hiding the label, since a hidden widget is reported
    // to readers as invisible.
    unseen.setColor(QPalette::WindowText, Qt::transparent);
    made->setPalette(unseen);
    made->lower();
    Accessibility::announceChanges(made);
    made->show();
    return made;
}

} // namespace

QLabel* line(const QWidget* window) {
    // Looks at direct children only, so the line of a dialog nested under this window is not taken
    // for the window's own.
    return window ? window->findChild<QLabel*>(QLatin1String(kLineName), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void say(QWidget* near, const QString& text) {
    QWidget* window = near ? near->window() : nullptr;
    if (!window) {
        return;
    }
    QLabel* news = line(window);
    if (!news) {
        news = makeLine(window);
    }
    if (news->text() == text) {
        // A label tells a change of its text only.
        QAccessibleEvent again(news, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&again);
        return;
    }
    news->setText(text);
}

} // namespace Announcement
