#include "kit/QtDialogs.h"

#include "AccessibleEvents.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

#include <gtest/gtest.h>

#include <algorithm>

TEST(QtDialogsTest, DialogsStartInTheNearestFolderThatExists) {
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("Загрузки")));
    const QString root = QDir(tmp.path()).canonicalPath();
    const struct {
        QString asked;
        QString expected;
    } cases[] = {
        {root + QStringLiteral("/Загрузки"), root + QStringLiteral("/Загрузки")},
        {root + QStringLiteral("/Downloads"), root},
        {root + QStringLiteral("/Downloads/Архивы/2026"), root},
        {root + QStringLiteral("/Загрузки/нет/"), root + QStringLiteral("/Загрузки")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked.toStdString());
        EXPECT_EQ(QtDialogs::existingStart(c.asked), c.expected);
    }
}

// Alerts carry the application's name as their title; an address in the informative text keeps to
// one line, a long text still wraps within bounds.
TEST(QtDialogsTest, AlertsAreTitledWithTheProgramAndWideEnoughForTheirText) {
    const QString before = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Зарник"));
    const QString sent =
        QStringLiteral("Письмо с PDF ушло на buyer@romashka.ru. Копия — вам (shop@romashka.test).");
    const struct {
        QString text;
        int maxLines;
    } cases[] = {
        {sent, 1},
        {sent.repeated(6), 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QMessageBox box(QMessageBox::Information, QStringLiteral("Счёт 12 отправлен"),
                        QStringLiteral("Счёт 12 отправлен"), QMessageBox::Ok);
        box.setInformativeText(c.text);
        QtDialogs::dress(box);
        box.show();
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Зарник"));
        const QList<QLabel*> labels = box.findChildren<QLabel*>();
        const auto informative = std::find_if(labels.begin(), labels.end(),
                                              [&](const QLabel* label) { return label->text() == c.text; });
        ASSERT_NE(informative, labels.end());
        const QFontMetrics metrics = (*informative)->fontMetrics();
        const int lines = metrics
                              .boundingRect(QRect(0, 0, (*informative)->contentsRect().width(), 10000),
                                            Qt::TextWordWrap, c.text)
                              .height() /
                          metrics.lineSpacing();
        EXPECT_LE(lines, c.maxLines);
        EXPECT_LE(box.width(), 800);
    }
    QGuiApplication::setApplicationDisplayName(before);
}

namespace {

// Runs `step` on the dialog once it is the active modal widget.
void whenModal(std::function<void(QWidget*)> step) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, step] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll->deleteLater();
            step(modal);
        }
    });
    poll->start(20);
}

} // namespace

// Whatever the window manager activates while a dialog goes (the window behind a sheet, or another
// window), the window that opened it is active again afterwards and the focus back where it was.
TEST(QtDialogsTest, EveryDialogGivesTheKeysBackToTheWindowAndWidgetThatOpenedIt) {
    QWidget opener;
    auto* layout = new QVBoxLayout(&opener);
    auto* field = new QLineEdit;
    auto* button = new QPushButton(QStringLiteral("Загрузить изображение…"));
    layout->addWidget(field);
    layout->addWidget(button);
    QLineEdit elsewhere;
    elsewhere.show();
    opener.show();
    opener.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&opener));
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }));

    QtDialogs dialogs;
    const struct {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"alert",
         [&] {
             dialogs.showMessage(
                 button, {QMessageBox::Information, QString(), QStringLiteral("Архив создан"), QString()});
         }},
        {"question",
         [&] {
             dialogs.ask(button, {QMessageBox::Question,
                                  QString(),
                                  QStringLiteral("Удалить?"),
                                  QString(),
                                  {QStringLiteral("Удалить"), QStringLiteral("Отмена")},
                                  1,
                                  1});
         }},
        {"file dialog",
         [&] {
             dialogs.openFile(button, {QStringLiteral("Изображение"), QDir::tempPath(), QString(), {}});
         }},
        {"save dialog",
         [&] {
             dialogs.saveFile(
                 button, {QStringLiteral("Сохранить PDF"), QDir::tempPath(), QStringLiteral("a.pdf"), {}});
         }},
        {"folder dialog",
         [&] {
             dialogs.openFolder(button, {QStringLiteral("Папка"), QDir::tempPath(), QString()});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        whenModal([&](QWidget* dialog) {
            // As a window manager may do when the dialog goes.
            dialog->hide();
            elsewhere.activateWindow();
            QApplication::setActiveWindow(&elsewhere);
            elsewhere.setFocus(Qt::ActiveWindowFocusReason);
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        });
        c.run();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &opener; }))
            << "active: " << (QApplication::activeWindow() ? "another window" : "none");
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == button; }));
    }
}

// A question answered by a button after which the caller opens another window leaves the keys to that
// window: a reader hears no stop on the opener's button on the way. Another answer hands them back.
TEST(QtDialogsTest, AnAnswerThatGoesOnToAnotherWindowHandsNoKeysBackOnTheWay) {
    QWidget opener;
    auto* layout = new QVBoxLayout(&opener);
    auto* button = new QPushButton(QStringLiteral("Восстановить из архива…"));
    layout->addWidget(button);
    opener.show();
    // Open already, as the window under a sheet is.
    QLineEdit next;
    next.setAccessibleName(QStringLiteral("Следующее окно"));
    next.show();

    QtDialogs dialogs;
    const struct {
        QString pressed;
        int answer;
        bool buttonTold;
    } cases[] = {
        {QStringLiteral("Восстановить"), 0, false},
        {QStringLiteral("Отмена"), 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressed.toStdString());
        opener.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&opener));
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }));
        AccessibleEvents heard;
        whenModal([&](QWidget* dialog) {
            for (QAbstractButton* choice : dialog->findChildren<QAbstractButton*>()) {
                if (choice->text() == c.pressed) {
                    choice->click();
                }
            }
        });
        const int answer = dialogs.ask(button, {QMessageBox::Warning,
                                                QString(),
                                                QStringLiteral("Восстановить базу из архива?"),
                                                QString(),
                                                {QStringLiteral("Восстановить"), QStringLiteral("Отмена")},
                                                1,
                                                1,
                                                {0}});
        ASSERT_EQ(answer, c.answer);
        if (c.answer == 0) {
            // As the caller does: its work takes a while, and the platform acts meanwhile on what the
            // question asked for; then the opener's window goes and the next one takes the keys.
            QCoreApplication::processEvents();
            opener.hide();
            next.activateWindow();
            ASSERT_TRUE(QTest::qWaitFor([&] { return next.hasFocus(); }));
            opener.show();
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }));
        }
        EXPECT_EQ(heard.told(QAccessible::Focus, button->text()), c.buttonTold);
    }
}

// The default button (Return) of a question is the one asked for: the safe one of a question that
// destroys.
TEST(QtDialogsTest, ReturnPressesTheQuestionsDefaultButton) {
    QtDialogs dialogs;
    for (int defaultButton : {0, 1}) {
        SCOPED_TRACE(defaultButton);
        QString defaultTitle;
        whenModal([&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            defaultTitle = box->defaultButton() ? box->defaultButton()->text() : QString();
            QTest::keyClick(box, Qt::Key_Return);
        });
        const int answer = dialogs.ask(nullptr, {QMessageBox::Warning,
                                                 QString(),
                                                 QStringLiteral("Удалить счёт 12?"),
                                                 QString(),
                                                 {QStringLiteral("Удалить"), QStringLiteral("Отмена")},
                                                 1,
                                                 defaultButton});
        EXPECT_EQ(answer, defaultButton);
        EXPECT_EQ(defaultTitle, defaultButton == 0 ? QStringLiteral("Удалить") : QStringLiteral("Отмена"));
    }
}

// A window closed for good while its alert, question or folder dialog runs (an editor closed when the
// window takes another data file) takes the dialog with it: the call ends as unanswered.
TEST(QtDialogsTest, AWindowThatGoesWhileItsDialogRunsEndsTheDialogUnanswered) {
    QtDialogs dialogs;
    const struct {
        const char* name;
        std::function<int(QWidget*)> run;
    } cases[] = {
        {"alert",
         [&](QWidget* parent) {
             dialogs.showMessage(parent, {QMessageBox::Warning, QString(),
                                          QStringLiteral("data.json не сохранён"), QString()});
             return -1;
         }},
        {"question",
         [&](QWidget* parent) {
             return dialogs.ask(parent, {QMessageBox::Question,
                                         QString(),
                                         QStringLiteral("Сохранить изменения?"),
                                         QString(),
                                         {QStringLiteral("Да"), QStringLiteral("Нет")},
                                         0,
                                         1});
         }},
        {"folder dialog",
         [&](QWidget* parent) {
             return dialogs.openFolder(parent, {QStringLiteral("Папка"), QDir::tempPath(), QString()}) ? 1
                                                                                                       : -1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> window = new QWidget;
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        bool shown = false;
        // Once the dialog is up, its window goes as a closed editor does.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            if (QApplication::activeModalWidget() && window) {
                shown = true;
                window->deleteLater();
            }
        });
        poll.start(10);
        EXPECT_EQ(c.run(window), -1);
        EXPECT_TRUE(shown);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}
