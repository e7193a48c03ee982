/*
 * Drives the overlay settings tab the way a user does, with mouse events on the page preview,
 * slider moves and button clicks, and reads the result back from the store, the labels and the hit
 * test. The fixture puts two image files in the data folder and names them in the settings before
 * a tab is built, so stamp and signature can be picked up while the logo starts without an image.
 * Positions are page millimetres, with y growing downwards, while a positive vertical offset means
 * up.
 */
#include "SettingsTestSupport.h"

#include "settings/ui/OverlayDragPDFView.h"
#include "settings/ui/OverlayEditorViewController.h"
#include "settings/ui/OverlaysSettingsViewController.h"
#include "KeyProbes.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QFileInfo>
#include <QSlider>

namespace {

class OverlaysSettingsTest : public SettingsWindowTest {
protected:
    void SetUp() override {
        SettingsWindowTest::SetUp();
        // The base SetUp has to run first, since filePath() and store() rest on the data folder
        // and the shared store it prepares. The images are written before the settings name them.
        QImage image(200, 200, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(filePath(QStringLiteral("stamp.png"))));
        ASSERT_TRUE(image.save(filePath(QStringLiteral("signature.png"))));
        store().change([](AppData& data) {
            data.settings.stamp.imageFileName = QStringLiteral("stamp.png");
            data.settings.signature.imageFileName = QStringLiteral("signature.png");
        });
    }
    std::unique_ptr<OverlaysSettingsViewController> shownTab() {
        auto tab = std::make_unique<OverlaysSettingsViewController>(store());
        tab->resize(1000, 900);
        tab->show();
        // Lets the pending show and layout events run, so that widget sizes and page-to-widget
        // coordinates are settled before a test reads them.
        QCoreApplication::processEvents();
        return tab;
    }
    // The overlay's centre on the page of the tab's own rendering, in millimetres.
    static QPointF centreMM(QPointF anchor, const OverlaySettings& o) {
        // Anchors are in points and offsets in millimetres, hence the division. The vertical
        // offset is subtracted because it counts upwards: an offset of 10 puts the centre 10 mm
        // higher, at a y smaller by 10.
        return {anchor.x() / OverlayDragPDFView::kPointsPerMM + o.offsetXMM,
                anchor.y() / OverlayDragPDFView::kPointsPerMM - o.offsetYMM};
    }
    static void mouse(QWidget* view, QEvent::Type type, QPointF pos) {
        // On release the set of held buttons is already empty, as Qt reports the state after the
        // event, while press and move carry the left button as held.
        QMouseEvent event(type, pos, view->mapToGlobal(pos), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    const AppSettings& settings() const { return store().data().settings; }
};

TEST_F(OverlaysSettingsTest, ThePreviewOfADatabaseWithoutBuyersStoresNoSampleBuyer) {
    const auto tab = shownTab();
    ASSERT_TRUE(tab->anchors().has_value());
    EXPECT_TRUE(tab->pdf()->hasPage());
    EXPECT_FALSE(tab->anchors()->logo.has_value()); // no logo image
    // Checked in memory and again in the written file, since the preview renders a page even
    // though there is no buyer to put on it.
    EXPECT_TRUE(store().data().counterparties.isEmpty());
    EXPECT_TRUE(saved().counterparties.isEmpty());
}

TEST_F(OverlaysSettingsTest, DraggingTheStampMovesItsOffsetsAndTheEditorFollows) {
    const auto tab = shownTab();
    // A copy, because the drag changes the stored settings and the expectations below need the old
    // offsets.
    const OverlaySettings before = settings().stamp;
    const QPointF start = centreMM(tab->anchors()->stamp, before);
    OverlayDragPDFView* view = tab->pdf();

    mouse(view, QEvent::MouseButtonPress, view->widgetPoint(start));
    ASSERT_EQ(view->dragKind(), OverlayKind::Stamp);
    // Two moves in a row show that steps do not pile up: the total must be the 30 and 10 mm of the
    // last position, not 15 + 30 = 45 and 5 + 10 = 15.
    mouse(view, QEvent::MouseMove, view->widgetPoint(start + QPointF(15, 5)));
    mouse(view, QEvent::MouseMove, view->widgetPoint(start + QPointF(30, 10)));
    mouse(view, QEvent::MouseButtonRelease, view->widgetPoint(start + QPointF(30, 10)));

    // Dragging 10 mm down the page lowers the vertical offset by 10, hence the opposite signs. The
    // tolerance covers the trip through widget coordinates and back.
    EXPECT_NEAR(saved().settings.stamp.offsetXMM, before.offsetXMM + 30, 1e-6);
    EXPECT_NEAR(saved().settings.stamp.offsetYMM, before.offsetYMM - 10, 1e-6);
    EXPECT_EQ(settings().stamp.widthMM, before.widthMM);
    OverlayEditorViewController* editor = tab->editor(OverlayKind::Stamp);
    // Offset sliders count hundredths of a millimetre, so an offset of 12.6 stands at 1260. The
    // labels show whole millimetres only.
    EXPECT_EQ(editor->offXSlider()->value(), qRound(settings().stamp.offsetXMM * 100));
    EXPECT_EQ(editor->offXLabel()->text(),
              QStringLiteral("Сдвиг по горизонтали: %1 мм").arg(qint64(settings().stamp.offsetXMM)));
    EXPECT_EQ(editor->offYLabel()->text(),
              QStringLiteral("Сдвиг по вертикали: %1 мм (вверх +)").arg(qint64(settings().stamp.offsetYMM)));
    // A screen reader names each slider by its label as it reads now.
    EXPECT_EQ(accessibleName(editor->offXSlider()), editor->offXLabel()->text());
    EXPECT_EQ(accessibleName(editor->offYSlider()), editor->offYLabel()->text());
    // The new preview is still pending here, so the hit tests below must follow the stored offsets
    // without waiting for it.
    EXPECT_TRUE(tab->previewTimer().isActive());
    EXPECT_EQ(tab->previewTimer().interval(), 150);
    // The stamp's centre moved away with the drag.
    EXPECT_NE(tab->overlayAt(start), OverlayKind::Stamp);
    EXPECT_EQ(tab->overlayAt(start + QPointF(30, 10)), OverlayKind::Stamp);
}

TEST_F(OverlaysSettingsTest, AStepPastTheSliderRangeStopsAtItsEnd) {
    const auto tab = shownTab();
    // These deltas are in offset terms, up being positive, unlike mouse positions on the page. 500
    // and -500 stop at 100 and -150, the ends for the horizontal and vertical offset; the second
    // call runs to the opposite ends.
    tab->dragOverlay(OverlayKind::Signature, 500, -500);
    EXPECT_EQ(settings().signature.offsetXMM, 100);
    EXPECT_EQ(settings().signature.offsetYMM, -150);
    tab->dragOverlay(OverlayKind::Signature, -500, 500);
    EXPECT_EQ(settings().signature.offsetXMM, -100);
    EXPECT_EQ(settings().signature.offsetYMM, 150);
}

TEST_F(OverlaysSettingsTest, HitTestTakesTheNearestOverlayWithinItsRadius) {
    const auto tab = shownTab();
    const QPointF stamp = centreMM(tab->anchors()->stamp, settings().stamp);
    const QPointF signature = centreMM(tab->anchors()->signature, settings().signature);
    struct Case {
        const char* name;
        QPointF at;
        std::optional<OverlayKind> expected;
    };
    // The third point lies 24.99 mm above the stamp's centre and still has to hit it. The last one
    // is near the page corner, out of reach of both images, and must give no overlay at all.
    const Case cases[] = {
        {"on the stamp", stamp, OverlayKind::Stamp},
        {"on the signature", signature, OverlayKind::Signature},
        {"just inside the radius", stamp + QPointF(0, -24.99), OverlayKind::Stamp},
        {"far from both", QPointF(10, 10), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tab->overlayAt(c.at), c.expected);
    }
    // The press on empty paper picks nothing up, and a drag then moves nothing.
    OverlayDragPDFView* view = tab->pdf();
    const OverlaySettings before = settings().stamp;
    mouse(view, QEvent::MouseButtonPress, view->widgetPoint(QPointF(10, 10)));
    mouse(view, QEvent::MouseMove, view->widgetPoint(QPointF(40, 40)));
    // Read before any release is sent, so the empty value comes from the press having found
    // nothing, not from a finished drag.
    EXPECT_EQ(view->dragKind(), std::nullopt);
    EXPECT_EQ(settings().stamp, before);

    // Switched off, or without a file, an overlay cannot be picked up.
    tab->editor(OverlayKind::Stamp)->enabledCheck()->click();
    // Only "not the stamp" is asked, because the signature may lie within reach of the same point.
    // Once its file is gone too, no overlay has both a switch and an image, so the next check can
    // demand an empty result.
    EXPECT_NE(tab->overlayAt(stamp), OverlayKind::Stamp);
    store().change([](AppData& data) { data.settings.signature.imageFileName.reset(); });
    EXPECT_EQ(tab->overlayAt(signature), std::nullopt);
}

TEST_F(OverlaysSettingsTest, SlidersStoreEveryFieldAndLabelsTruncateTowardZero) {
    const auto tab = shownTab();
    OverlayEditorViewController* editor = tab->editor(OverlayKind::Stamp);
    // The width and offset sliders hold hundredths of a millimetre and the opacity slider holds
    // percent: 3790 is stored as 37.9, -1260 as -12.6 and 95 as 0.95.
    editor->widthSlider()->setValue(3790);
    editor->offXSlider()->setValue(-1260);
    editor->opacitySlider()->setValue(95);

    EXPECT_DOUBLE_EQ(settings().stamp.widthMM, 37.9);
    EXPECT_DOUBLE_EQ(settings().stamp.offsetXMM, -12.6);
    EXPECT_DOUBLE_EQ(settings().stamp.opacity, 0.95);
    // Labels drop the fraction instead of rounding: 37.9 reads 37, and -12.6 reads -12 rather than
    // -13.
    EXPECT_EQ(editor->widthLabel()->text(), QStringLiteral("Размер: 37 мм"));
    EXPECT_EQ(editor->offXLabel()->text(), QStringLiteral("Сдвиг по горизонтали: -12 мм"));
    EXPECT_EQ(editor->opacityLabel()->text(), QStringLiteral("Прозрачность: 95%"));

    const double width = settings().stamp.widthMM;
    // The button is found by its visible text. If that text changes, nothing is clicked and the
    // horizontal offset stays at -12.6, which fails the check below.
    for (QPushButton* button : editor->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Сбросить положение")) {
            button->click();
        }
    }
    EXPECT_EQ(settings().stamp.offsetXMM, 0);
    EXPECT_EQ(settings().stamp.offsetYMM, 0);
    EXPECT_EQ(settings().stamp.widthMM, width);
    EXPECT_EQ(editor->offXSlider()->value(), 0);
}

// The five sliders line up under one another, and no label is cut at any slider position.
TEST_F(OverlaysSettingsTest, SliderLabelsShareOneWidthThatHoldsTheirLongestTexts) {
    const auto tab = shownTab();
    OverlayEditorViewController* editor = tab->editor(OverlayKind::Signature);
    // The two lists run in parallel: the label and the slider at one index belong to the same row.
    const QList<QLabel*> labels{editor->offXLabel(), editor->offYLabel(), editor->rotLabel(),
                                editor->widthLabel(), editor->opacityLabel()};
    const QList<QSlider*> sliders{editor->offXSlider(), editor->offYSlider(), editor->rotSlider(),
                                  editor->widthSlider(), editor->opacitySlider()};
    // The lower end gives these three their longest text because of the minus sign, as in -150 and
    // -180. Width has no such sign to show, so it goes to its maximum.
    for (QSlider* slider : {editor->offXSlider(), editor->offYSlider(), editor->rotSlider()}) {
        slider->setValue(slider->minimum());
    }
    editor->widthSlider()->setValue(editor->widthSlider()->maximum());
    EXPECT_EQ(editor->offYLabel()->text(), QStringLiteral("Сдвиг по вертикали: -150 мм (вверх +)"));
    EXPECT_EQ(editor->rotLabel()->text(), QStringLiteral("Поворот: -180° (вправо +)"));
    for (qsizetype i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i]->text().toStdString());
        EXPECT_EQ(labels[i]->width(), labels[0]->width());
        EXPECT_GE(labels[i]->width(), labels[i]->fontMetrics().horizontalAdvance(labels[i]->text()));
        // Positions are mapped to the editor first, since a plain x() is relative to each slider's
        // own parent.
        EXPECT_EQ(sliders[i]->mapTo(editor, QPoint()).x(), sliders[0]->mapTo(editor, QPoint()).x());
    }
}

TEST_F(OverlaysSettingsTest, UploadTurnsTheOverlayOnAndRemovalKeepsTheSwitch) {
    // Starts with the logo off and without a file, so that the switch found on later can only come
    // from the upload.
    store().change([](AppData& data) {
        data.settings.logo.enabled = false;
        data.settings.logo.imageFileName.reset();
    });
    const auto tab = shownTab();
    OverlayEditorViewController* logo = tab->editor(OverlayKind::Logo);
    EXPECT_EQ(logo->enabledCheck()->text(), QStringLiteral("Накладывать логотип"));
    // The answer must be in place before the click, because the upload takes its file from the
    // scripted dialogs.
    dialogs.fileAnswers = {filePath(QStringLiteral("stamp.png"))};

    for (QPushButton* button : logo->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Загрузить изображение…")) {
            button->click();
        }
    }

    EXPECT_TRUE(settings().logo.enabled);
    // The chosen stamp.png is stored under the overlay's own name, so the settings point at a
    // separate file in the data folder.
    EXPECT_EQ(settings().logo.imageFileName, QStringLiteral("overlay-logo.png"));
    EXPECT_TRUE(QFileInfo::exists(filePath(QStringLiteral("overlay-logo.png"))));
    EXPECT_TRUE(logo->enabledCheck()->isChecked());
    // Builds the preview at once instead of waiting for the timer; the logo's anchor is expected
    // only after that.
    tab->regenerate();
    ASSERT_TRUE(tab->anchors()->logo.has_value());
    // No offset is added here, unlike in centreMM(), so the logo's stored offset has to leave its
    // centre within reach of the anchor.
    EXPECT_EQ(tab->overlayAt(*tab->anchors()->logo / OverlayDragPDFView::kPointsPerMM), OverlayKind::Logo);

    for (QPushButton* button : logo->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Убрать")) {
            button->click();
        }
    }
    // Removal clears the name and deletes the file but leaves the switch on.
    EXPECT_FALSE(settings().logo.imageFileName.has_value());
    EXPECT_TRUE(settings().logo.enabled);
    EXPECT_FALSE(QFileInfo::exists(filePath(QStringLiteral("overlay-logo.png"))));
}

} // namespace
