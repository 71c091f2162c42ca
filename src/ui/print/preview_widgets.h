#pragma once

#include <QImage>
#include <QPushButton>
#include <QWidget>
#include <functional>

class DrawTarget;

// The preview surface: a white A4 page that keeps what was drawn on it until the next drawing.
class PreviewPicture : public QWidget {
    Q_OBJECT
public:
    static constexpr double PixelsPerMm = 3.5;

    explicit PreviewPicture(QWidget *parent = nullptr);
    // Lets `draw` paint one page on the surface; a failed drawing leaves a blank page.
    bool drawPage(const std::function<bool(DrawTarget &)> &draw);
    const QImage &image() const { return mImage; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage mImage;
};

// A tall narrow button whose caption runs down, one character under the other.
class StackedTextButton : public QPushButton {
    Q_OBJECT
public:
    StackedTextButton(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
