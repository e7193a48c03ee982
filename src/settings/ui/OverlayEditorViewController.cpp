/*
 * Edits one overlay's settings through a tick, an image picker and five sliders. User changes go
 * through apply(), which reads the settings with m_get, alters them, stores them with m_set, then
 * refreshes the labels and calls m_onChanged. In the other direction syncFromSettings() moves the
 * sliders to stored values without saving or notifying. The image is imported under the fixed name
 * m_fileTarget, and the settings keep just that name.
 */
#include "settings/ui/OverlayEditorViewController.h"

#include "kit/Dialogs.h"
#include "kit/UI.h"
#include "model/ImageFile.h"
#include "model/Store.h"
#include "settings/ui/SettingsPage.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kImageSide = 70;
// The least label width; labelWidth() goes beyond it when the font needs more.
constexpr int kLabelWidth = 215;

// Sliders hold whole numbers, so values are scaled to hundredths: 10 to 90 becomes 1000 to 9000,
// and 0.2 to 1 becomes 20 to 100. Rounding keeps a product just under a whole number from losing a
// step.
QSlider* makeSlider(double minimum, double maximum) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(int(std::lround(minimum * OverlayEditorViewController::kStepsPerUnit)),
                     int(std::lround(maximum * OverlayEditorViewController::kStepsPerUnit)));
    return slider;
}

double valueOf(const QSlider* slider) {
    // kStepsPerUnit is a double, so the fraction survives: position 1234 gives 12.34.
    return slider->value() / OverlayEditorViewController::kStepsPerUnit;
}

void setValue(QSlider* slider, double value) {
    // Unblocked, the first slider moved by setSliders() would run commitSliders(), which would
    // save the old positions of the sliders not yet moved.
    const QSignalBlocker blocker(slider);
    slider->setValue(int(std::lround(value * OverlayEditorViewController::kStepsPerUnit)));
}

// Truncated toward zero, in plain decimal.
QString whole(double value) {
    // Going through an integer also drops the sign of a small negative: -0.5 gives "0" and not
    // "-0".
    return QString::number(qint64(std::trunc(value)));
}

// The labels in the order of sliderLabels().
QStringList labelTexts(const OverlaySettings& settings) {
    return {QStringLiteral("Размер: ") + whole(settings.widthMM) + QStringLiteral(" мм"),
            QStringLiteral("Сдвиг по горизонтали: ") + whole(settings.offsetXMM) + QStringLiteral(" мм"),
            QStringLiteral("Сдвиг по вертикали: ") + whole(settings.offsetYMM) +
                QStringLiteral(" мм (вверх +)"),
            QStringLiteral("Поворот: ") + whole(settings.rotationDeg) + QStringLiteral("° (вправо +)"),
            QStringLiteral("Прозрачность: ") + whole(settings.opacity * 100) + QStringLiteral("%")};
}

// One width for all five labels, so the sliders line up, wide enough for the longest text any
// slider position gives.
int labelWidth(const QFontMetrics& metrics) {
    // These are ends of the ranges passed to makeSlider() in the constructor, negative where the
    // minus sign makes the text longer. A wider range there needs the same change here, or its
    // longest label may not fit.
    OverlaySettings widest;
    widest.widthMM = 90;
    widest.offsetXMM = -100;
    widest.offsetYMM = -150;
    widest.rotationDeg = -180;
    widest.opacity = 1;
    int width = kLabelWidth;
    for (const QString& text : labelTexts(widest)) {
        width = std::max(width, metrics.horizontalAdvance(text) + 2);
    }
    return width;
}

// Takes the slider's first accessible name from the label, so the label must already have its
// text.
QWidget* sliderRow(QLabel* label, QSlider* slider) {
    label->setFixedWidth(labelWidth(label->fontMetrics()));
    slider->setAccessibleName(label->text());
    return UI::combo(label, slider, 8);
}

} // namespace

OverlayEditorViewController::OverlayEditorViewController(Store& store, const QString& titleText,
                                                         const QString& ofWhat, const QString& fileTarget,
                                                         Get get, Set set, std::function<void()> onChanged,
                                                         QWidget* parent)
    : QGroupBox(titleText, parent)
    , m_store(store)
    , m_titleText(titleText)
    , m_fileTarget(fileTarget)
    , m_get(std::move(get))
    , m_set(std::move(set))
    , m_onChanged(std::move(onChanged))
    , m_enabledCheck(new QCheckBox(QStringLiteral("Накладывать ") + titleText.toLower()))
    , m_imageView(new QLabel)
    , m_widthSlider(makeSlider(10, 90))
    , m_offXSlider(makeSlider(-100, 100))
    , m_offYSlider(makeSlider(-150, 150))
    , m_rotSlider(makeSlider(-180, 180))
    , m_opacitySlider(makeSlider(0.2, 1))
    , m_widthLabel(new QLabel)
    , m_offXLabel(new QLabel)
    , m_offYLabel(new QLabel)
    , m_rotLabel(new QLabel)
    , m_opacityLabel(new QLabel) {
    // Sets the tick and the sliders below; showImage() and updateLabels() read the settings again
    // for themselves.
    const OverlaySettings settings = m_get();
    m_enabledCheck->setChecked(settings.enabled);
    // clicked is not sent by setChecked(), so pickImage() can tick the box without a second save.
    connect(m_enabledCheck, &QCheckBox::clicked, this, &OverlayEditorViewController::commitEnabled);

    m_imageView->setFixedSize(kImageSide, kImageSide);
    m_imageView->setAlignment(Qt::AlignCenter);
    m_imageView->setAutoFillBackground(true);
    QPalette white = m_imageView->palette();
    // Gives images with transparent parts a white ground whatever the theme.
    white.setColor(QPalette::Window, Qt::white);
    m_imageView->setPalette(white);
    m_imageView->setAccessibleName(titleText);
    showImage();

    auto* load = new QPushButton(QStringLiteral("Загрузить изображение…"));
    auto* remove = new QPushButton(QStringLiteral("Убрать"));
    // Three editors show the same titles: a reader tells them apart by what each one loads.
    load->setAccessibleName(QStringLiteral("Загрузить изображение ") + ofWhat);
    remove->setAccessibleName(QStringLiteral("Убрать изображение ") + ofWhat);
    connect(load, &QPushButton::clicked, this, &OverlayEditorViewController::pickImage);
    connect(remove, &QPushButton::clicked, this, &OverlayEditorViewController::removeImage);
    auto* buttons = new QWidget;
    auto* buttonsLayout = new QVBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->addWidget(load, 0, Qt::AlignLeft);
    buttonsLayout->addWidget(remove, 0, Qt::AlignLeft);
    buttonsLayout->addWidget(UI::hint(QStringLiteral("PNG с прозрачным фоном"), 1, 240));
    auto* imageRow = new QWidget;
    auto* imageLayout = new QHBoxLayout(imageRow);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    imageLayout->setSpacing(10);
    imageLayout->addWidget(m_imageView);
    imageLayout->addWidget(buttons, 1);

    setSliders(settings);
    for (QSlider* slider : {m_widthSlider, m_offXSlider, m_offYSlider, m_rotSlider, m_opacitySlider}) {
        // valueChanged comes for each step of a drag as well as for keys and the wheel, so a
        // single drag saves many times.
        connect(slider, &QSlider::valueChanged, this, &OverlayEditorViewController::commitSliders);
    }
    // Must come before the sliderRow() calls below, which measure the labels' font and copy their
    // texts.
    updateLabels();

    auto* reset = new QPushButton(QStringLiteral("Сбросить положение"));
    connect(reset, &QPushButton::clicked, this, &OverlayEditorViewController::resetOffsets);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 10);
    layout->addWidget(UI::vstack(
        {m_enabledCheck, imageRow, sliderRow(m_offXLabel, m_offXSlider), sliderRow(m_offYLabel, m_offYSlider),
         sliderRow(m_rotLabel, m_rotSlider), sliderRow(m_widthLabel, m_widthSlider),
         sliderRow(m_opacityLabel, m_opacitySlider),
         UI::hint(QStringLiteral("Можно перетащить прямо на предпросмотре — положение, размер и прозрачность "
                                 "сохраняются автоматически."),
                  2, 640),
         UI::lead({reset}, 4)},
        10, std::nullopt));
    SettingsPage::widenClippedLabels(this);
}

// A value outside a slider's range shows at the nearest end. The stored setting keeps its value
// until commitSliders() next runs.
void OverlayEditorViewController::setSliders(const OverlaySettings& settings) {
    setValue(m_widthSlider, settings.widthMM);
    setValue(m_offXSlider, settings.offsetXMM);
    setValue(m_offYSlider, settings.offsetYMM);
    setValue(m_rotSlider, settings.rotationDeg);
    setValue(m_opacitySlider, settings.opacity);
}

// Does not call m_set or m_onChanged, so a caller that has changed the settings must ask for a new
// preview itself.
void OverlayEditorViewController::syncFromSettings() {
    setSliders(m_get());
    updateLabels();
}

void OverlayEditorViewController::updateLabels() {
    // The texts come from the stored settings and not from the sliders, so apply() calls this
    // after m_set. Texts, labels and sliders are paired by index, and the three lists must keep
    // one order.
    const QStringList texts = labelTexts(m_get());
    const QList<QLabel*> labels = sliderLabels();
    const QList<QSlider*> sliders = {m_widthSlider, m_offXSlider, m_offYSlider, m_rotSlider, m_opacitySlider};
    for (qsizetype i = 0; i < labels.size(); ++i) {
        labels[i]->setText(texts[i]);
        // A screen reader names the slider by the value its label shows now.
        sliders[i]->setAccessibleName(texts[i]);
    }
}

void OverlayEditorViewController::showImage() {
    const std::optional<QString> name = m_get().imageFileName;
    const QPixmap image = name ? QPixmap::fromImage(readImageFile(m_store.imagePath(*name))) : QPixmap();
    // No file name and an image that comes back null end the same way, with an empty box.
    if (image.isNull()) {
        m_imageView->clear();
        return;
    }
    // Scales to fit the square and keeps the proportions: 200 by 100 becomes 70 by 35, and smaller
    // images are enlarged.
    m_imageView->setPixmap(
        image.scaled(kImageSide, kImageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Starts from freshly read settings, so fields that the change does not touch keep what was stored
// elsewhere, such as offsets from a drag on the preview. m_onChanged comes last, when the new
// values are already in place.
void OverlayEditorViewController::apply(const std::function<void(OverlaySettings&)>& change) {
    OverlaySettings settings = m_get();
    change(settings);
    m_set(settings);
    updateLabels();
    m_onChanged();
}

void OverlayEditorViewController::commitEnabled() {
    const bool on = m_enabledCheck->isChecked();
    apply([on](OverlaySettings& settings) { settings.enabled = on; });
}

// Saves the five values together whichever slider moved. The others are rounded to slider steps on
// the way: an offset of 12.346 left by a drag becomes 12.35 once another slider is moved.
void OverlayEditorViewController::commitSliders() {
    apply([this](OverlaySettings& settings) {
        settings.widthMM = valueOf(m_widthSlider);
        settings.offsetXMM = valueOf(m_offXSlider);
        settings.offsetYMM = valueOf(m_offYSlider);
        settings.rotationDeg = valueOf(m_rotSlider);
        settings.opacity = valueOf(m_opacitySlider);
    });
}

void OverlayEditorViewController::resetOffsets() {
    apply([](OverlaySettings& settings) {
        settings.offsetXMM = 0;
        settings.offsetYMM = 0;
    });
    // apply() has already saved the zeros, so the sliders are moved silently. Size, rotation and
    // opacity stay as they were.
    setValue(m_offXSlider, 0);
    setValue(m_offYSlider, 0);
}

void OverlayEditorViewController::pickImage() {
    const std::optional<QString> path = UI::imagePanel(this);
    if (!path) {
        return;
    }
    QString error;
    // A failed import shows the error and returns before apply(), so the settings keep their
    // previous image name and tick.
    if (!m_store.importImage(*path, m_fileTarget, &error)) {
        const QString title = QStringLiteral("Не удалось импортировать изображение");
        Dialogs::current().showMessage(this, {QMessageBox::Warning, title, title, error});
        return;
    }
    apply([this](OverlaySettings& settings) {
        // The name is the same for each import, so a second image leaves this field unchanged and
        // showImage() has to read the file again.
        settings.imageFileName = m_fileTarget;
        settings.enabled = true;
    });
    m_enabledCheck->setChecked(true);
    showImage();
}

void OverlayEditorViewController::removeImage() {
    // Runs while the settings still hold the name; apply() then clears it. The tick is left as it
    // was.
    m_store.removeImage(m_get().imageFileName);
    apply([](OverlaySettings& settings) { settings.imageFileName.reset(); });
    m_imageView->clear();
}
