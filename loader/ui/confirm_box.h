#pragma once
// ConfirmBox: the question box of the client's windows (quit, close the
// game) with "确定" (Ok) and "取消" (Cancel). The standard buttons would
// speak the desktop's language; the windows around them speak Chinese.
#include <QMessageBox>

class ConfirmBox : public QMessageBox {
    Q_OBJECT
public:
    ConfirmBox(const QString& strQuestion, QWidget* pParent);
};
