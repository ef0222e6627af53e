// The check-box list of the item selection page: a report list whose rows
// each stand for an install item, with a state image left of the text
// (unchecked, checked, checked and fixed, unchecked and fixed), a
// description that goes to the owner page when the row is toggled or
// hovered, and a tooltip. In radio mode one row at a time is checked.
//
// The list works on the template's list view (a QTreeWidget), as a
// subclassed control does: the page keeps the widget, the list adds the
// rows' data and behaviour, and belongs to the widget (a child object of
// it). Rows keep their data through header sorting.
#pragma once

#include <QObject>
#include <QPixmap>

#include <array>
#include <string>

class CBitmapLookup;
class CWizardPage;
class QTreeWidget;
class QTreeWidgetItem;

class CMyListCtrl : public QObject {
    Q_OBJECT
public:
    // The bitmaps of the state images: four 16 x 16 images side by side,
    // in state order.
    static constexpr const char* kCheckBitmap = "CHECK_BMP";
    static constexpr const char* kCheckBitmapRightToLeft = "CHECK_BMP_R";
    static constexpr const char* kRadioBitmap = "RADIO_BMP";
    static constexpr int kImageSize = 16;

    CMyListCtrl(QTreeWidget& list, const CBitmapLookup& bitmaps);

    // Sets the list up for `rowCount` rows (none yet).
    void InitList(CWizardPage* owner, int rowCount, bool checkMode, bool drawCheckImages,
                  bool selectOnHover);
    // The row's index.
    int AddRow(int item, const std::string& text, const std::string& column1,
               const std::string& column2, int state);
    void SetRowDescription(int row, const std::string& text);
    void SetRowTooltip(int row, const std::string& text);
    // The item of the row, -1 for none.
    int GetRowItem(int row) const;
    int GetRowState(int row) const;
    int RowCount() const;
    // Every row that is not fixed becomes checked or unchecked.
    void CheckAll(bool checked);
    // How the rows that are not fixed stand together: all checked, none
    // (also when there is no such row), or some.
    Qt::CheckState CheckedTogether() const;
    void ToggleRow(int row);
    void ClearRows();

    QTreeWidget& Widget() const { return list_; }

signals:
    // A row's state changed, or the rows went.
    void StatesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidgetItem* Row(int row) const;
    void OnClicked(QTreeWidgetItem* row);
    void OnHovered(QTreeWidgetItem* row);
    void SetState(QTreeWidgetItem* row, int state);
    void DrawRow(QTreeWidgetItem* row);
    void SendDescription(const QTreeWidgetItem* row);
    void LoadImages();

    QTreeWidget& list_;
    const CBitmapLookup& bitmaps_;
    CWizardPage* owner_ = nullptr;
    bool checkMode_ = true;
    bool drawImages_ = true;
    bool selectOnHover_ = false;
    bool toggling_ = false;  // a click being handled: further ones are ignored
    std::array<QPixmap, 4> images_;
};
