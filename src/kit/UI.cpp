#include "kit/UI.h"

#include "kit/AppWindows.h"
#include "kit/Dialogs.h"
#include "kit/WindowActivation.h"

#include <QApplication>
#include <QFileInfo>
#include <QDialog>
#include <QWindow>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

namespace UI {

namespace {

constexpr int kMinControlWidth = 55;
// A sheet ended by a window that took the keys.
constexpr char kKeysHandedOnProperty[] = "zarnikKeysHandedOn";

QHBoxLayout* bareRow(QWidget* container, int spacing) {
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

void setPointSize(QWidget* widget, double points) {
    QFont font = widget->font();
    font.setPointSizeF(points);
    widget->setFont(font);
}

QLabel* formLabel(const FormItem& item, int labelWidth, double fontSize) {
    auto* label = new QLabel(item.label);
    label->setFixedWidth(item.labelWidth.value_or(labelWidth));
    label->setBuddy(item.control);
    if (fontSize > 0) {
        setPointSize(label, fontSize);
        setPointSize(item.control, fontSize);
    }
    if (!item.label.isEmpty()) {
        item.control->setAccessibleName(item.label);
    }
    return label;
}

// Controls with their own width keep it; the others share the free width equally, never below their
// own minimum width, except that after a first control of fixed width the middle ones take that width
// and only the last one stretches.
void sizeControl(QHBoxLayout* layout, const QList<FormItem>& items, qsizetype index) {
    QWidget* control = items.at(index).control;
    const std::optional<int> firstWidth = items.first().controlWidth;
    const bool last = index == items.size() - 1;
    std::optional<int> width = items.at(index).controlWidth;
    if (!width && index > 0 && !last && firstWidth) {
        width = firstWidth;
    }
    if (width) {
        control->setFixedWidth(std::max(*width, kMinControlWidth));
        layout->addWidget(control, 0, Qt::AlignVCenter);
        return;
    }
    // A control that set its own minimum (a text that must show whole) keeps it.
    control->setMinimumWidth(std::max(kMinControlWidth, control->minimumWidth()));
    QSizePolicy policy = control->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    control->setSizePolicy(policy);
    layout->addWidget(control, 1, Qt::AlignVCenter);
}

QString withExtension(const QString& path, const QString& extension) {
    return QFileInfo(path).suffix().toLower() == extension ? path : path + QLatin1Char('.') + extension;
}

bool isImageFile(const QString& path) {
    static const QStringList extensions{QStringLiteral("png"),  QStringLiteral("jpg"),
                                        QStringLiteral("jpeg"), QStringLiteral("tiff"),
                                        QStringLiteral("tif"),  QStringLiteral("heic")};
    return extensions.contains(QFileInfo(path).suffix().toLower());
}

std::optional<QString> withExtensionIfChosen(const std::optional<QString>& path, const QString& extension) {
    return path ? std::optional<QString>(withExtension(*path, extension)) : std::nullopt;
}

QString documentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

QWidget* vstack(const QList<QWidget*>& views, int spacing, const std::optional<QMargins>& insets) {
    auto* stack = new QWidget;
    auto* layout = new QVBoxLayout(stack);
    layout->setSpacing(spacing);
    layout->setContentsMargins(insets.value_or(QMargins()));
    for (QWidget* view : views) {
        layout->addWidget(view);
    }
    layout->addStretch(1);
    return stack;
}

QLabel* hint(const QString& text, int lines, int maxWidth) {
    auto* label = new QLabel(text);
    // Smaller than the standard font by the same ratio as 11 pt to 13 pt.
    setPointSize(label, label->font().pointSizeF() * 11.0 / 13.0);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    label->setMaximumWidth(maxWidth);
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 2);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return label;
}

QLineEdit* field(const QString& placeholder, const QString& text) {
    auto* edit = new QLineEdit(text);
    edit->setPlaceholderText(placeholder);
    // Qt does not expose placeholders to screen readers.
    edit->setAccessibleName(placeholder);
    return edit;
}

QWidget* formRow(const QList<FormItem>& items, int labelWidth, int spacing, double fontSize) {
    auto* row = new QWidget;
    QHBoxLayout* layout = bareRow(row, spacing);
    bool anyStretches = false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        layout->addWidget(formLabel(items.at(i), labelWidth, fontSize), 0, Qt::AlignVCenter);
        sizeControl(layout, items, i);
        anyStretches = anyStretches || layout->stretch(layout->count() - 1) > 0;
    }
    if (!anyStretches) {
        layout->addStretch(1);
    }
    return row;
}

QGroupBox* groupBox(const QString& title, QWidget* content) {
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 6, 10, 10);
    layout->addWidget(content);
    return box;
}

QWidget* lead(const QList<QWidget*>& views, int spacing) {
    auto* run = new QWidget;
    QHBoxLayout* layout = bareRow(run, spacing);
    for (QWidget* view : views) {
        layout->addWidget(view, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    return run;
}

QWidget* combo(QWidget* first, QWidget* second, int spacing) {
    auto* pair = new QWidget;
    QHBoxLayout* layout = bareRow(pair, spacing);
    layout->addWidget(first, 0, Qt::AlignVCenter);
    layout->addWidget(second, 1, Qt::AlignVCenter);
    return pair;
}

QWidget* cellCheck(bool on, const QString& toolTip) {
    auto* cell = new QWidget;
    auto* mark = new QLabel(QStringLiteral("✓"));
    QFont font = mark->font();
    font.setWeight(QFont::DemiBold);
    mark->setFont(font);
    if (on) {
        QPalette palette = mark->palette();
        palette.setColor(QPalette::WindowText, QColor(0x28, 0xA7, 0x45));
        mark->setPalette(palette);
    } else {
        // The palette's grey, which follows a change of theme.
        mark->setForegroundRole(QPalette::PlaceholderText);
    }
    mark->setToolTip(toolTip);
    mark->setAccessibleName(toolTip);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mark, 0, Qt::AlignCenter);
    return cell;
}

QScrollArea* scroll(QWidget* document) {
    auto* area = new QScrollArea;
    area->setWidget(document);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setFrameShape(QFrame::NoFrame);
    // Not a focus stop of its own: its fields are, and it scrolls to the one with the focus.
    area->setFocusPolicy(Qt::NoFocus);
    area->viewport()->setAutoFillBackground(false);
    document->setAutoFillBackground(false);
    return area;
}

std::optional<QString> savePanelPDF(QWidget* parent, const QString& suggestedName) {
    const FileRequest request{
        QStringLiteral("Сохранить PDF"), documentsFolder(), suggestedName, {QStringLiteral("PDF (*.pdf)")}};
    return withExtensionIfChosen(Dialogs::current().saveFile(parent, request), QStringLiteral("pdf"));
}

std::optional<QString> savePanelXLS(QWidget* parent, const QString& suggestedName) {
    const FileRequest request{QStringLiteral("Сохранить XLSX"),
                              documentsFolder(),
                              suggestedName,
                              {QStringLiteral("Книга Excel (*.xlsx)")}};
    return withExtensionIfChosen(Dialogs::current().saveFile(parent, request), QStringLiteral("xlsx"));
}

std::optional<QString> imagePanel(QWidget* parent) {
    const FileRequest request{QStringLiteral("Выберите изображение (PNG, JPEG, TIFF, HEIC)"), {}, {}, {}};
    const std::optional<QString> path = Dialogs::current().openFile(parent, request);
    if (!path) {
        return std::nullopt;
    }
    if (isImageFile(*path)) {
        return path;
    }
    Dialogs::current().showMessage(
        parent, {QMessageBox::Warning, QStringLiteral("Неподдерживаемый формат"),
                 QStringLiteral("Неподдерживаемый формат"),
                 QStringLiteral("Можно загрузить изображение PNG, JPEG, TIFF или HEIC, а выбрано: «%1».")
                     .arg(QFileInfo(*path).fileName())});
    return std::nullopt;
}

void closeOnCtrlW(QDialog* sheet) {
    auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), sheet);
    QObject::connect(key, &QShortcut::activated, sheet, &QDialog::reject);
}

void activate(QWidget* window) {
    if (QWindow* handle = window->window()->windowHandle()) {
        WindowActivation::request(handle);
    }
}

namespace {

// The open sheet over this window, if any.
QDialog* sheetOver(const QWindow* window) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* sheet = qobject_cast<QDialog*>(top);
        if (sheet && sheet->isVisible() && sheet->windowModality() == Qt::WindowModal &&
            sheet->parentWidget() && sheet->parentWidget()->window()->windowHandle() == window) {
            return sheet;
        }
    }
    return nullptr;
}

// A window under a sheet takes no keys: when the window manager activates it (as some do when a
// dialog over the sheet closes), the sheet is activated instead.
void forwardActivationToSheets() {
    static bool forwarding = false;
    if (forwarding) {
        return;
    }
    forwarding = true;
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* window) {
        if (QDialog* sheet = window ? sheetOver(window) : nullptr) {
            activate(sheet);
        }
    });
}

// A default button made in a row of buttons before the row was placed in the sheet is not the sheet's
// own default: once the focus has been on that button and left it, Return would press nothing. Made
// default again here, the sheet keeps it.
void keepDefaultButton(QDialog* sheet) {
    for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
        if (button->isDefault() && button->window() == sheet) {
            button->setDefault(false);
            button->setDefault(true);
        }
    }
}

} // namespace

void returnKeysOnEnd(QDialog* sheet) {
    forwardActivationToSheets();
    QObject::connect(sheet, &QDialog::finished, sheet, [sheet] {
        QWidget* parent = sheet->parentWidget();
        if (parent && parent->window()->isVisible() && !sheet->property(kKeysHandedOnProperty).toBool()) {
            activate(parent->window());
        }
    });
}

void acceptHandingKeysOn(QDialog* sheet) {
    sheet->setProperty(kKeysHandedOnProperty, true);
    sheet->accept();
}

void presentSheet(QDialog* sheet, QWidget* parent) {
    keepDefaultButton(sheet);
    if (parent) {
        sheet->setWindowModality(Qt::WindowModal);
        closeOnCtrlW(sheet);
        returnKeysOnEnd(sheet);
        sheet->open();
        return;
    }
    AppWindows::adopt(sheet);
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
}

void disableKeepingFocus(QWidget* control) {
    if (!control->hasFocus()) {
        control->setEnabled(false);
        return;
    }
    // What setEnabled(false) does to a control without children, less handing the focus on.
    control->setAttribute(Qt::WA_ForceDisabled);
    control->setAttribute(Qt::WA_Disabled);
    QEvent changed(QEvent::EnabledChange);
    QApplication::sendEvent(control, &changed);
}

} // namespace UI
