#pragma once

#include <QObject>
#include <QStringList>

namespace velmont {

// The status list: the shared progress and log list that opening a file, uploading and
// downloading write into. frmList shows it.
class StatusList : public QObject {
    Q_OBJECT
public:
    static constexpr int kProgressMax = 999;

    const QStringList& lines() const { return lines_; }
    void append(const QString& line) {
        lines_.append(line);
        emit lineAdded(line);
    }
    void clear() {
        lines_.clear();
        emit cleared();
    }

    int progress() const { return progress_; }
    // The bar runs from 0 to 999; larger values leave it at its end.
    void setProgress(int value) {
        progress_ = std::clamp(value, 0, kProgressMax);
        emit progressChanged(progress_);
    }

    // Brings the window to the front (hide and show again).
    void bringToFront() { emit raiseRequested(); }

    bool barVisible() const { return barVisible_; }
    void setBarVisible(bool visible) {
        barVisible_ = visible;
        emit barVisibilityChanged(visible);
    }
    const QString& statusText() const { return statusText_; }
    void setStatusText(const QString& text) {
        statusText_ = text;
        emit statusTextChanged(text);
    }
    const QString& caption() const { return caption_; }
    void setCaption(const QString& caption) {
        caption_ = caption;
        emit captionChanged(caption);
    }

    static QString defaultCaption() { return QStringLiteral("  Status List"); }

signals:
    void lineAdded(const QString& line);
    void cleared();
    void progressChanged(int value);
    void raiseRequested();
    void barVisibilityChanged(bool visible);
    void statusTextChanged(const QString& text);
    void captionChanged(const QString& caption);

private:
    QStringList lines_;
    int progress_ = 0;
    bool barVisible_ = false;
    QString statusText_;
    QString caption_ = defaultCaption();
};

} // namespace velmont
