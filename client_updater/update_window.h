#pragma once

#include "client_updater/stage_pictures.h"
#include "client_updater/update_view.h"

#include <QWidget>

class QLabel;

namespace quorvane::updater {

class UpdateStage;

// The updater's window: a fixed 472 x 159 frame around the 456 x 121 stage with the background, the
// progress bar under its mask and the text field.
class UpdateWindow : public QWidget, public UpdateView {
    Q_OBJECT
public:
    explicit UpdateWindow(StagePictures pictures, QWidget* parent = nullptr);

    QString WindowTitle() const override { return QWidget::windowTitle(); }
    void SetWindowTitle(const QString& title) override;
    void ShowInfo(const QString& text) override;
    void SetProgress(double ratio) override;
    void QuitApplication() override;

    void CentreOnScreen();
    QString InfoText() const;
    int BarMaskWidth() const;

private:
    UpdateStage* stage_;
    QLabel* info_;
};

} // namespace quorvane::updater
