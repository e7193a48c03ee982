#pragma once

#include "model/Settings.h"

#include <QGroupBox>

#include <functional>

class QCheckBox;
class QLabel;
class QSlider;
class Store;

// One overlay image's box on the placement tab: on/off, the image file, and its size, offsets,
// rotation and opacity on sliders. It keeps no copy of the settings: `get` reads the store.
class OverlayEditorViewController : public QGroupBox {
    Q_OBJECT
public:
    using Get = std::function<OverlaySettings()>;
    using Set = std::function<void(const OverlaySettings&)>;

    // ofWhat names the overlay in the genitive for its buttons' accessible names ("печати").
    OverlayEditorViewController(Store& store, const QString& titleText, const QString& ofWhat,
                                const QString& fileTarget, Get get, Set set, std::function<void()> onChanged,
                                QWidget* parent = nullptr);

    // Sliders and labels from the settings (after a drag on the preview).
    void syncFromSettings();

    QCheckBox* enabledCheck() const { return m_enabledCheck; }
    QSlider* widthSlider() const { return m_widthSlider; }
    QSlider* offXSlider() const { return m_offXSlider; }
    QSlider* offYSlider() const { return m_offYSlider; }
    QSlider* rotSlider() const { return m_rotSlider; }
    QSlider* opacitySlider() const { return m_opacitySlider; }
    QLabel* widthLabel() const { return m_widthLabel; }
    QLabel* offXLabel() const { return m_offXLabel; }
    QLabel* offYLabel() const { return m_offYLabel; }
    QLabel* rotLabel() const { return m_rotLabel; }
    QLabel* opacityLabel() const { return m_opacityLabel; }

    void commitEnabled();
    void commitSliders();
    void resetOffsets();
    void pickImage();
    void removeImage();

    // Slider positions per unit of the value (sliders count in whole steps).
    static constexpr double kStepsPerUnit = 100.0;

private:
    void apply(const std::function<void(OverlaySettings&)>& change);
    void updateLabels();
    QList<QLabel*> sliderLabels() const {
        return {m_widthLabel, m_offXLabel, m_offYLabel, m_rotLabel, m_opacityLabel};
    }
    void showImage();
    void setSliders(const OverlaySettings& settings);

    Store& m_store;
    const QString m_titleText;
    const QString m_fileTarget;
    const Get m_get;
    const Set m_set;
    const std::function<void()> m_onChanged;
    QCheckBox* m_enabledCheck;
    QLabel* m_imageView;
    QSlider* m_widthSlider;
    QSlider* m_offXSlider;
    QSlider* m_offYSlider;
    QSlider* m_rotSlider;
    QSlider* m_opacitySlider;
    QLabel* m_widthLabel;
    QLabel* m_offXLabel;
    QLabel* m_offYLabel;
    QLabel* m_rotLabel;
    QLabel* m_opacityLabel;
};
