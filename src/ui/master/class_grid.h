#pragma once

#include <QTableWidget>

// One level of the classification editor: a one-column list whose rows carry the codes of their
// entries, with the selected row painted rather than selected, and mouse presses reported with
// the modifier keys held at that moment.
class ClassGrid : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int MinimumRows = 50;

    ClassGrid(const QString &name, int columnWidth, QWidget *parent = nullptr);

    // Shows the names in code order; rows below them stay blank. The list has at least
    // MinimumRows rows and always one blank row after the last entry, for adding.
    void fill(const QList<QPair<qint16, QString>> &entries);
    // Code of the entry in a row; 0 for a blank row or a row outside the list.
    qint16 codeAt(int row) const;
    int selectedRow() const { return mSelected; }
    // Paints the previously selected row white and the given row light cyan.
    void selectRow(int row);
    void paintRow(int row, const QColor &colour);

signals:
    void rowPressed(int row, Qt::KeyboardModifiers modifiers);
    void rowClicked(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    std::vector<qint16> mCodes;
    int mSelected = 0;
    int mPressedRow = -1;
};
