/*
 * Constructs a Question-style QMessageBox titled "Kestavar" with Ok and Cancel, then relabels both
 * standard buttons with Chinese text.
 */
#include "loader/ui/confirm_box.h"

#include <QAbstractButton>

ConfirmBox::ConfirmBox(const QString& strQuestion, QWidget* pParent)
    : QMessageBox(QMessageBox::Question, QStringLiteral("Kestavar"), strQuestion,
                  QMessageBox::Ok | QMessageBox::Cancel, pParent) {
    button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
}
