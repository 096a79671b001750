// The file information window (TfrmFileInfo, "File infomation"): the container, video and
// audio details of the selected file, read through an engine component of its own. Made once
// and reused; modal.
#pragma once

#include "ui/bridge/ui_context.h"

#include <QDialog>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vantiq::ui {

class TfrmFileInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFileInfo(TUiContext& context, QWidget* parent = nullptr);
    ~TfrmFileInfo() override;

    // The row whose file the next show reads (-1: the list is empty).
    void SetRow(int row) { m_row = row; }
    engine::TConvertEngine& Engine() { return *m_engine; }

    QLabel* lblSourceName() const { return m_lblSourceName; }
    QLabel* lblFileLength() const { return m_lblFileLength; }
    QLineEdit* edtFormat() const { return m_edtFormat; }
    QLineEdit* edtResloution() const { return m_edtResloution; }
    QLineEdit* edtBitRate() const { return m_edtBitRate; }
    QLineEdit* edtFrameRate() const { return m_edtFrameRate; }
    QLineEdit* edtTotalFrame() const { return m_edtTotalFrame; }
    QLineEdit* edtRotation() const { return m_edtRotation; }
    QLineEdit* edtAudioForamt() const { return m_edtAudioForamt; }
    QLineEdit* edtAudioBitRate() const { return m_edtAudioBitRate; }
    QLineEdit* edtSampleRate() const { return m_edtSampleRate; }
    QLineEdit* edtChannel() const { return m_edtChannel; }
    QPushButton* btn1() const { return m_btn1; }

public slots:
    void btn1Click();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    TUiContext& m_context;
    int m_row = -1;
    std::unique_ptr<engine::TConvertEngine> m_engine;

    QLabel* m_lblSourceName = nullptr;
    QLabel* m_lblFileLength = nullptr;
    QLineEdit* m_edtFormat = nullptr;
    QLineEdit* m_edtResloution = nullptr;
    QLineEdit* m_edtBitRate = nullptr;
    QLineEdit* m_edtFrameRate = nullptr;
    QLineEdit* m_edtTotalFrame = nullptr;
    QLineEdit* m_edtRotation = nullptr;
    QLineEdit* m_edtAudioForamt = nullptr;
    QLineEdit* m_edtAudioBitRate = nullptr;
    QLineEdit* m_edtSampleRate = nullptr;
    QLineEdit* m_edtChannel = nullptr;
    QPushButton* m_btn1 = nullptr;
};

} // namespace vantiq::ui
